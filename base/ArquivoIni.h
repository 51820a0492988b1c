#pragma once
#include <QString>
#include <QStringList>

// An INI file read and written the way the station's Windows programs do it:
// sections and keys found regardless of case, blanks around values dropped, a
// missing file or key gives the default, and a write changes only its own line
// (other sections, keys and comments stay as they were). 8-bit code page, CR LF.
class ArquivoIni {
public:
    explicit ArquivoIni(const QString& caminho);

    QString lerTexto(const QString& secao, const QString& chave, const QString& padrao = {}) const;
    // A value that is not a whole number (decimal or hexadecimal "0x") gives the default.
    int lerInteiro(const QString& secao, const QString& chave, int padrao) const;
    // Writes go to the file at once; a file that cannot be written raises Erro.
    void gravarTexto(const QString& secao, const QString& chave, const QString& valor);
    void gravarInteiro(const QString& secao, const QString& chave, int valor);

    const QString& caminho() const { return caminho_; }

private:
    QStringList lerLinhas() const;
    QString caminho_;
};
