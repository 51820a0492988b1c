#include "base/LogTela.h"

#include "base/Regional.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> eco{false};
}

LogTela::LogTela(QPlainTextEdit* caixa, QObject* parent) : QObject(parent), caixa_(caixa) {}

void LogTela::definirEco(bool ligado)
{
    eco = ligado;
}

void LogTela::adicionar(const QString& linha, const QColor& cor)
{
    if (limite_ > 0 && linhas_ >= limite_)
        limpar();
    QTextCharFormat formato;
    formato.setForeground(cor);
    QTextCursor cursor(caixa_->document());
    cursor.movePosition(QTextCursor::End);
    if (linhas_ > 0)
        cursor.insertBlock();
    ++linhas_;
    cursor.insertText(linha, formato);
    if (eco) {
        const QByteArray bytes = linha.toUtf8();
        std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

void LogTela::adicionarComHora(const QString& texto, const QColor& cor)
{
    adicionar(Regional::carimbo() + texto, cor);
}

int LogTela::linhas() const
{
    return linhas_;
}

QString LogTela::texto() const
{
    return caixa_->toPlainText();
}

void LogTela::limpar()
{
    caixa_->clear();
    linhas_ = 0;
}

// The meta-object with the class, so programs that use the log without the main window link.
#include "moc_LogTela.cpp"
