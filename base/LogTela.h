#pragma once
#include <QColor>
#include <QObject>
#include <QString>

class QPlainTextEdit;

// An on-screen log (the status log MemoLog, the fueling log Memo1): each line may
// have its own colour. When the program runs without a display every line also goes
// to standard output.
class LogTela : public QObject {
    Q_OBJECT
public:
    // The colours of the status log.
    static inline const QColor Preto{0, 0, 0};
    static inline const QColor Vermelho{255, 0, 0};
    static inline const QColor Verde{0, 128, 0};
    static inline const QColor Azul{0, 0, 255};

    explicit LogTela(QPlainTextEdit* caixa, QObject* parent = nullptr);

    // Appends the text as it stands as a new last line.
    void adicionar(const QString& linha, const QColor& cor = Preto);
    // Appends the time stamp "dd/mm/yyyy hh:mm:ss" followed directly by the text.
    void adicionarComHora(const QString& texto, const QColor& cor = Preto);
    int linhas() const;
    QString texto() const;
    void limpar();

    QPlainTextEdit* caixa() const { return caixa_; }

    // A log holding this many lines is cleared before the next one (0: never), so a
    // fault repeated on every tick cannot grow it without end.
    void definirLimite(int linhas) { limite_ = linhas; }

    // Echo of every line on standard output (set when running without a display).
    static void definirEco(bool ligado);

private:
    QPlainTextEdit* caixa_;
    int linhas_ = 0;
    int limite_ = 0;
};
