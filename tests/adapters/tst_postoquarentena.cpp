// The quarantine end to end: the real program with a VLTech concentrator (vendor 4)
// meets a fueling without a price anywhere, quarantines it once and stores the one
// behind it; the installer lists it with brimo-quarentena and sends it back too early,
// and it returns to the quarantine under the same number; then the installer adds the
// nozzle to BICOS and sends it back again, and the running program stores it.
#include <QJsonArray>

#include "tests/suporte/ProgramaPosto.h"

namespace {

QJsonObject abastecimento(const QString& bico, double valor, double litros, double preco, int registro)
{
    return {{"bico", bico},       {"valor", valor},       {"litros", litros},   {"precoUnitario", preco},
            {"registro", registro}, {"encerranteInicial", 1000.0}, {"encerrante", 1000.0 + litros},
            {"data", "15/03/2024"}, {"hora", "14:35"},     {"valido", "00"}};
}

QString brimoQuarentena(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(BRIMO_BIN_DIR "/brimo-quarentena"), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAll());
}

}

class TstPostoQuarentena : public QObject {
    Q_OBJECT

    ProgramaPosto p_;

    double linhas(const QString& filtro = QString())
    {
        return p_.real(QStringLiteral("select count(*) as v from BICOSABAST") + filtro);
    }

private slots:
    void quarentenaEReenvio()
    {
        p_.posto.executar(QStringLiteral("update BICOS set NRBICO_CONCENTRADOR = printf('%02d', POSICAO_ST_CONCENTRADOR)"));
        p_.iniciar(4, {{"abastecimentos", QJsonArray{abastecimento("09", 0, 10.0, 0, 601),
                                                     abastecimento("02", 59.71, 10.123, 5.899, 602)}},
                       {"bicos", QJsonObject{{"02", QJsonObject{}}, {"09", QJsonObject{}}}}});
        QTRY_COMPARE_WITH_TIMEOUT(linhas(), 1.0, 40000);
        QCOMPARE(linhas(QStringLiteral(" where REGISTRO=602")), 1.0);
        const QString pasta = p_.posto.pasta.path();
        const QString lista = brimoQuarentena({"--pasta", pasta});
        QVERIFY2(lista.contains(QStringLiteral("VLTECH")) && lista.contains(QStringLiteral("canal 09")), qPrintable(lista));
        const QStringList log = linhasDoLog(p_.posto.pasta.filePath(QStringLiteral("LogAutomacao.txt")));
        QCOMPARE(log.filter(QStringLiteral("-Abastecimento em Quarentena: ")).size(), 1);
        // The deletion follows the row's insert (and the checks after it) within the same cycle.
        QTRY_COMPARE(p_.diarioSimulador().filter(QStringLiteral("VL_ApagaAbastMem canal=")).size(), 2);

        // Sent back before the nozzle exists, it returns to the quarantine under the same number.
        const QString id = lista.section(QLatin1Char(' '), 0, 0);
        QVERIFY2(brimoQuarentena({"--pasta", pasta, "--reenviar", id}).contains(QStringLiteral("devolvido")),
                 qPrintable(id));
        QTRY_COMPARE_WITH_TIMEOUT(linhasDoLog(p_.posto.pasta.filePath(QStringLiteral("LogAutomacao.txt")))
                                      .filter(QStringLiteral("-Abastecimento em Quarentena: "))
                                      .size(),
                                  2, 20000);
        const QString denovo = brimoQuarentena({"--pasta", pasta});
        QVERIFY2(denovo.startsWith(id + QStringLiteral("  ")) && denovo.contains(QStringLiteral("canal 09")),
                 qPrintable(denovo));

        p_.posto.executar(QStringLiteral("insert into BICOS (NRTANQUE, NRBICO, CODIGO, NRBICO_CONCENTRADOR, "
                                         "ID_CONTRIBUINTE) values ('01', '009', 1, '09', 1)"));
        QVERIFY2(brimoQuarentena({"--pasta", pasta, "--reenviar", id}).contains(QStringLiteral("devolvido")),
                 qPrintable(id));
        QTRY_COMPARE_WITH_TIMEOUT(linhas(QStringLiteral(" where REGISTRO=601")), 1.0, 20000);
        QVERIFY(brimoQuarentena({"--pasta", pasta}).contains(QStringLiteral("Nenhum abastecimento em quarentena")));
        p_.encerrar();
    }
};

QTEST_MAIN(TstPostoQuarentena)
#include "tst_postoquarentena.moc"
