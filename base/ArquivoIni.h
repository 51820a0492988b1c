#pragma once
#include <QString>
#include <QStringList>

// An INI file read and written the way the station's Windows programs do it:
// sections and keys found regardless of case, blanks around values dropped, a
// missing file or key gives the default, and a write changes only its own line
// (other sections, keys and comments stay as they were). 8-bit code page, CR LF.
// The file is read once, when the object is made: make one per use, so a changed
// file is seen at the next use.
class ArquivoIni {
public:
    explicit ArquivoIni(const QString& caminho);

    QString lerTexto(const QString& secao, const QString& chave, const QString& padrao = {}) const;
    // A value that is not a whole number (decimal, or hexadecimal with "$" or "0x") gives the default.
    int lerInteiro(const QString& secao, const QString& chave, int padrao) const;
    // Writes go to the file at once, through a temporary file and a rename, over the
    // file as it is on disk now. A file that exists but cannot be read, or that cannot
    // be written, raises Erro and is left as it was.
    void gravarTexto(const QString& secao, const QString& chave, const QString& valor);
    void gravarInteiro(const QString& secao, const QString& chave, int valor);

    const QString& caminho() const { return caminho_; }
    // Why the file could not be read when the object was made; empty when it was read
    // or does not exist.
    const QString& erroLeitura() const { return erroLeitura_; }

private:
    // The file's lines; a missing file has none. 'erro' receives why a file that
    // exists could not be read.
    QStringList carregar(QString* erro) const;
    QString caminho_;
    QStringList linhas_;
    QString erroLeitura_;
};
