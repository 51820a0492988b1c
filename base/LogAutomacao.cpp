#include "base/LogAutomacao.h"

#include "base/CodigoPagina.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>

#include <mutex>

QString LogAutomacao::caminho()
{
    return PastaPosto::arquivo(QStringLiteral("LogAutomacao.txt"));
}

bool LogAutomacao::adicionar(const QString& texto)
{
    return adicionarEm(caminho(), texto);
}

namespace {

// Appends whole lines; false (and the file's error in 'motivo') when they did not all go in.
bool acrescentar(const QString& arquivo, QByteArray linhas, QString& motivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadWrite)) {
        motivo = f.errorString();
        return false;
    }
    // A last line left without its line break gets one first, as a rewrite would give it.
    const qint64 tamanho = f.isSequential() ? 0 : f.size();
    if (tamanho > 0 && f.seek(tamanho - 1) && f.read(1) != "\n")
        linhas.prepend("\r\n");
    if ((tamanho > 0 && !f.seek(tamanho)) || f.write(linhas) != linhas.size() || !f.flush()) {
        motivo = f.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool LogAutomacao::adicionarEm(const QString& arquivo, const QString& texto)
{
    // The command server's thread writes here too: two appends must not interleave.
    static std::mutex trava;
    static QHash<QString, qint64> perdidas;   // lines a file did not take, by file
    const std::lock_guard lk(trava);
    const QString linha = Regional::carimbo() + texto;
    QByteArray bytes = CodigoPagina::codificarPlataforma(linha) + "\r\n";
    const qint64 antes = perdidas.value(arquivo);
    if (antes > 0)
        bytes.prepend(CodigoPagina::codificarPlataforma(
                          Regional::carimbo()
                          + QStringLiteral(" - %1 linha(s) deste log não gravada(s) por falha na escrita do arquivo;"
                                           " estão na saída de erros do programa")
                                .arg(antes))
                      + "\r\n");
    QString motivo;
    if (acrescentar(arquivo, bytes, motivo)) {
        perdidas.remove(arquivo);
        return true;
    }
    perdidas[arquivo] = antes + 1;
    // Where a station's service output goes (the journal), the line is still kept.
    qWarning().noquote() << QStringLiteral("%1 não gravado (%2): %3").arg(QDir::toNativeSeparators(arquivo), motivo, linha);
    return false;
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
