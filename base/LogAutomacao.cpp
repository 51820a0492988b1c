#include "base/LogAutomacao.h"

#include "base/ArquivoIni.h"
#include "base/CodigoPagina.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace {

constexpr int TamanhoMaximoPadraoKB = 1024;
constexpr int ArquivosAntigosPadrao = 4;
constexpr int ArquivosAntigosMaximo = 99;

// LogAutomacao.txt's older generation n: LogAutomacao.n.txt, beside it.
QString geracao(const QString& arquivo, int n)
{
    const QFileInfo i(arquivo);
    return i.dir().filePath(QStringLiteral("%1.%2.%3").arg(i.completeBaseName()).arg(n).arg(i.suffix()));
}

struct Rotacao {
    qint64 tamanhoMaximo;
    int antigos;
};

// Read at each append from the ConfigGeral.ini beside the log, as every setting is.
Rotacao rotacao(const QString& arquivo)
{
    const ArquivoIni ini(QFileInfo(arquivo).dir().filePath(QStringLiteral("ConfigGeral.ini")));
    const int kb = ini.lerInteiro(QStringLiteral("LOG"), QStringLiteral("TAMANHO_MAXIMO_KB"), TamanhoMaximoPadraoKB);
    const int antigos = ini.lerInteiro(QStringLiteral("LOG"), QStringLiteral("ARQUIVOS_ANTIGOS"), ArquivosAntigosPadrao);
    return {qint64(kb > 0 ? kb : TamanhoMaximoPadraoKB) * 1024,
            antigos >= 0 && antigos <= ArquivosAntigosMaximo ? antigos : ArquivosAntigosPadrao};
}

// The oldest generation goes, each other moves one up, the file becomes generation 1.
// A rename that fails (a reader holding the file on Windows) leaves the file growing
// until the next append tries again.
void rodar(const QString& arquivo, int antigos)
{
    if (antigos == 0) {
        QFile::remove(arquivo);
        return;
    }
    QFile::remove(geracao(arquivo, antigos));
    for (int n = antigos - 1; n >= 1; --n)
        if (QFile::exists(geracao(arquivo, n)))
            QFile::rename(geracao(arquivo, n), geracao(arquivo, n + 1));
    QFile::rename(arquivo, geracao(arquivo, 1));
}

QStringList linhasDe(const QString& arquivo)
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

QString LogAutomacao::caminho()
{
    return PastaPosto::arquivo(QStringLiteral("LogAutomacao.txt"));
}

bool LogAutomacao::adicionar(const QString& texto)
{
    return adicionarEm(caminho(), texto);
}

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
    const Rotacao r = rotacao(arquivo);
    if (const qint64 tamanho = QFileInfo(arquivo).size(); tamanho > 0 && tamanho + bytes.size() > r.tamanhoMaximo)
        rodar(arquivo, r.antigos);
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
    QStringList antigos;
    for (int n = 1; n <= ArquivosAntigosMaximo && QFile::exists(geracao(arquivo, n)); ++n)
        antigos.prepend(geracao(arquivo, n));
    QStringList r;
    for (const QString& a : antigos)
        r += linhasDe(a);
    return r + linhasDe(arquivo);
}

void LogAutomacao::erroNaoTratado(const QString& mensagem)
{
    adicionar(QStringLiteral("-") + mensagem);
}
