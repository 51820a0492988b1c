#pragma once
#include <QList>
#include <QObject>
#include <QString>

// An on-screen log (the status log MemoLog, the fueling log Memo1) without the screen:
// its lines and their colours, told to whatever shows them. When the program runs
// without a display every line also goes to standard output.
class LogTela : public QObject {
    Q_OBJECT
public:
    // The colours of the status log.
    enum Cor { Preto, Vermelho, Verde, Azul };
    Q_ENUM(Cor)

    struct Linha {
        QString texto;
        Cor cor = Preto;
    };

    explicit LogTela(QObject* parent = nullptr);

    // Appends the text as it stands as a new last line.
    void adicionar(const QString& linha, Cor cor = Preto);
    // Appends the time stamp "dd/mm/yyyy hh:mm:ss" followed directly by the text.
    void adicionarComHora(const QString& texto, Cor cor = Preto);
    int linhas() const { return int(linhas_.size()); }
    const QList<Linha>& conteudo() const { return linhas_; }
    QString texto() const;   // the lines joined by "\n"
    void limpar();

    // A log holding this many lines is cleared before the next one (0: never), so a
    // fault repeated on every tick cannot grow it without end.
    void definirLimite(int linhas) { limite_ = linhas; }

    // Echo of every line on standard output (set when running without a display).
    static void definirEco(bool ligado);

signals:
    void linhaAdicionada(const QString& linha, LogTela::Cor cor);
    void limpo();

private:
    QList<Linha> linhas_;
    int limite_ = 0;
};
