/*
 * Mirrors a LogTela into a QPlainTextEdit. The lines held so far are written in their colours,
 * then new lines and clears follow through connections whose context is the box, so they end when
 * the box is destroyed.
 */
#include "app/VisorLog.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <utility>

namespace {

QColor corDe(LogTela::Cor cor)
{
    switch (cor) {
    case LogTela::Vermelho: return {255, 0, 0};
    case LogTela::Verde: return {0, 128, 0};
    case LogTela::Azul: return {0, 0, 255};
    case LogTela::Preto: break;
    }
    return {0, 0, 0};
}

void acrescentar(QPlainTextEdit* caixa, const QString& linha, LogTela::Cor cor, bool primeira)
{
    QTextCharFormat formato;
    formato.setForeground(corDe(cor));
    QTextCursor cursor(caixa->document());
    cursor.movePosition(QTextCursor::End);
    // Every line but the first opens a new block, so no empty paragraph leads the box.
    if (!primeira)
        cursor.insertBlock();
    cursor.insertText(linha, formato);
}

}

void mostrarLog(const LogTela& log, QPlainTextEdit* caixa)
{
    caixa->clear();
    bool primeira = true;
    for (const LogTela::Linha& l : log.conteudo())
        acrescentar(caixa, l.texto, l.cor, std::exchange(primeira, false));
    QObject::connect(&log, &LogTela::linhaAdicionada, caixa, [caixa, &log](const QString& linha, LogTela::Cor cor) {
        // A line counts as first when the log holds only that line, which follows a limpo that has
        // already cleared the box.
        acrescentar(caixa, linha, cor, log.linhas() == 1);
    });
    QObject::connect(&log, &LogTela::limpo, caixa, &QPlainTextEdit::clear);
}
