/*
 * Keeps the lines of one on-screen log with their colours, and signals views when a line is added
 * or the log is cleared. The echo flag is a single atomic shared by every instance.
 */
#include "base/LogTela.h"

#include "base/Regional.h"

#include <QStringList>
#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> eco{false};
}

LogTela::LogTela(QObject* parent) : QObject(parent) {}

void LogTela::definirEco(bool ligado)
{
    eco = ligado;
}

void LogTela::adicionar(const QString& linha, Cor cor)
{
    // With a limit of 500, the 501st line first clears all 500, so the log then holds one line.
    // limpo is emitted before linhaAdicionada.
    if (limite_ > 0 && linhas() >= limite_)
        limpar();
    linhas_.append({linha, cor});
    if (eco) {
        const QByteArray bytes = linha.toUtf8();
        // Each line is written as UTF-8 with its own newline, then flushed so it shows at once.
        std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    emit linhaAdicionada(linha, cor);
}

void LogTela::adicionarComHora(const QString& texto, Cor cor)
{
    adicionar(Regional::carimbo() + texto, cor);
}

QString LogTela::texto() const
{
    QStringList t;
    t.reserve(linhas_.size());
    for (const Linha& l : linhas_)
        t.append(l.texto);
    return t.join(QLatin1Char('\n'));
}

void LogTela::limpar()
{
    linhas_.clear();
    emit limpo();
}
