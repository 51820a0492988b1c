// Soak of the Companytec poll cycle: many thousands of cycles of the real adapter on the
// stand-in library and a station SQLite database (fuelings, price and totalizer
// commands, status; now and then the fueling table gone for a few cycles, so fuelings
// wait in the pending file and are stored later). Prints the resident memory and the
// open descriptors every 'amostra' cycles. Run by scripts/soak-companytec.sh.
#include "adapters/companytec/AdaptadorCompanytec.h"
#include "base/LogTela.h"
#include "command/FilaComandos.h"
#include "tests/suporte/PostoTeste.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace {

qint64 rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qsizetype descritores()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

QJsonObject abastecimento(int registro)
{
    const QString bico = QStringLiteral("0%1").arg(1 + registro % 6);
    const double litros = 5 + registro % 40;
    return {{"bico", bico},         {"valor", litros * 5.899}, {"litros", litros}, {"precoUnitario", 5.899},
            {"duracao", "00:01:00"}, {"data", "15/03/2024"},     {"hora", "10:20"},
            {"textoBruto", QStringLiteral("CT%1 %2").arg(bico).arg(registro)},
            {"registro", registro}, {"encerrante", 100000.0 + registro}};
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int ciclos = args.value(1, QStringLiteral("20000")).toInt();
    const int amostra = args.value(2, QStringLiteral("1000")).toInt();
    const int limiteSegundos = args.value(3, QStringLiteral("900")).toInt();

    PostoTeste posto;
    const QString cenario = posto.pasta.filePath(QStringLiteral("cenario.json"));
    QJsonArray lista;
    for (int r = 1; r <= ciclos; ++r)
        lista.append(abastecimento(r));
    QJsonObject bicos;
    for (int n = 1; n <= 6; ++n)
        bicos.insert(QStringLiteral("0%1").arg(n), QJsonObject{{"preco", 5.899}, {"encerrante", 100000.0}});
    {
        QFile f(cenario);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        f.write(QJsonDocument(QJsonObject{{"abastecimentos", lista}, {"bicos", bicos}, {"linkAberto", true}})
                    .toJson(QJsonDocument::Compact));
    }
    qputenv("BRIMO_SIMULADOR", cenario.toUtf8());

    EstadoPosto estado;
    estado.vIP = QStringLiteral("127.0.0.1");
    FilaComandos fila;
    LogTela memo1;
    AdaptadorCompanytec adaptador({estado, posto.dm, fila, memo1}, {}, QStringLiteral(BRIMO_BIN_DIR));
    adaptador.definirPausaRede(std::chrono::milliseconds(0));
    adaptador.ConectarCompanyTec();

    QTextStream out(stdout);
    out << "ciclo;segundos;rss_kb;descritores;linhas;pendentes\n";
    QElapsedTimer relogio;
    relogio.start();
    const auto amostrar = [&](int ciclo) {
        out << ciclo << ';' << relogio.elapsed() / 1000 << ';' << rssKb() << ';' << descritores() << ';'
            << posto.contar(QStringLiteral("BICOSABAST")) << ';'
            << AbastecimentosPendentes(AbastecimentosPendentes::arquivoPadrao()).pendentes().size() << Qt::endl;
    };
    int ciclo = 0;
    for (; ciclo < ciclos && relogio.elapsed() < limiteSegundos * 1000LL; ++ciclo) {
        if (ciclo == 100)   // after the first allocations settle
            amostrar(ciclo);
        RegistroComando r;
        if (ciclo % 50 == 0) {
            r.COMANDO = QStringLiteral("P");
            r.BICO = QStringLiteral("0%1").arg(1 + ciclo / 50 % 6);
            r.PRECO = 5.899;
            r.DECIMAL = 3;
            fila.postar(r);
        } else if (ciclo % 50 == 25) {
            r.COMANDO = QStringLiteral("E");
            r.BICO = QStringLiteral("03");
            fila.postar(r);
        }
        // Now and then the fueling table is gone for three cycles.
        if (ciclo % 1000 == 700)
            posto.executar(QStringLiteral("alter table BICOSABAST rename to BICOSABAST_FORA"));
        if (ciclo % 1000 == 703)
            posto.executar(QStringLiteral("alter table BICOSABAST_FORA rename to BICOSABAST"));
        adaptador.ProcessarCompanyTec();
        app.processEvents();
        if (ciclo > 0 && ciclo % amostra == 0)
            amostrar(ciclo);
    }
    amostrar(ciclo);
    // Every fueling read is stored once and nothing waits.
    const bool completo = posto.contar(QStringLiteral("BICOSABAST")) == ciclo
                          && AbastecimentosPendentes(AbastecimentosPendentes::arquivoPadrao()).pendentes().isEmpty();
    return completo ? 0 : 1;
}
