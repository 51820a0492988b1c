#include "base/LogAutomacao.h"

#include "base/CodigoPagina.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"

#include <QFile>

#include <mutex>

QString LogAutomacao::caminho()
{
    return PastaPosto::arquivo(QStringLiteral("LogAutomacao.txt"));
}

void LogAutomacao::adicionar(const QString& texto)
{
    adicionarEm(caminho(), texto);
}

void LogAutomacao::adicionarEm(const QString& arquivo, const QString& texto)
{
    // The command server's thread writes here too: two appends must not interleave.
    static std::mutex trava;
    const std::lock_guard lk(trava);
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadWrite))
        return;
    QByteArray linha = CodigoPagina::codificarPlataforma(Regional::carimbo() + texto) + "\r\n";
    // A last line left without its line break gets one first, as a rewrite would give it.
    const qint64 tamanho = f.size();
    if (tamanho > 0 && f.seek(tamanho - 1) && f.read(1) != "\n")
        linha.prepend("\r\n");
    f.seek(tamanho);
    f.write(linha);
}

QStringList LogAutomacao::linhas(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList r;
    for (QByteArray l : f.readAll().split('\n')) {
        if (l.endsWith('\r'))
            l.chop(1);
        if (!l.isEmpty())
            r << CodigoPagina::decodificarLinha(l);
    }
    return r;
}

void LogAutomacao::erroNaoTratado(const QString& mensagem)
{
    adicionar(QStringLiteral("-") + mensagem);
}
