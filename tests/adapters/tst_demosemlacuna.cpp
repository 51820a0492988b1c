// The demo station of each vendor on the real program, run, stopped and run again: a
// concentrator keeps counting while the service is away, so every nozzle's totalizer
// goes on from its last stored fueling and no gap is found, before or after the restart.
#include "base/LogAutomacao.h"
#include "station/ContinuidadeEncerrante.h"
#include "tests/suporte/ProgramaPosto.h"

#include <QTest>

class TstDemoSemLacuna : public QObject {
    Q_OBJECT

private slots:
    void demoContinua_data()
    {
        QTest::addColumn<int>("concentrador");
        QTest::newRow("Companytec") << 0;
        QTest::newRow("Hiro") << 3;
        QTest::newRow("VLTech") << 4;
    }

    void demoContinua()
    {
        QFETCH(int, concentrador);
        ProgramaPosto p;
        // The demo reads its prices, totalizers and register numbers from the station's database.
        qputenv("BRIMO_SIMULADOR_BANCO", p.posto.pasta.filePath(QStringLiteral("posto.db")).toUtf8());
        const auto gravados = [&p] { return p.posto.contar(QStringLiteral("BICOSABAST")); };
        p.iniciar(concentrador, {});
        QTRY_VERIFY_WITH_TIMEOUT(gravados() >= 4, 120000);
        p.encerrar();
        const qint64 antes = gravados();
        const double registro = p.real(QStringLiteral("select max(REGISTRO) as v from BICOSABAST"));
        p.pararGate();
        p.iniciar(concentrador, {});
        QTRY_VERIFY_WITH_TIMEOUT(gravados() >= antes + 4, 120000);
        p.encerrar();
        qunsetenv("BRIMO_SIMULADOR_BANCO");

        // Every row was checked (rows exist on several nozzles), and none left a gap.
        const QString arquivo = p.posto.pasta.filePath(QStringLiteral("Encerrantes.db"));
        QVERIFY(QFile::exists(arquivo));
        QCOMPARE(ContinuidadeEncerrante(arquivo).lacunas().size(), 0);
        QCOMPARE(ContinuidadeEncerrante(arquivo).desconhecidos().size(), 0);
        const QStringList log = LogAutomacao::linhas(p.posto.pasta.filePath(QStringLiteral("LogAutomacao.txt")));
        QVERIFY2(log.filter(QStringLiteral("encerrante"), Qt::CaseInsensitive).isEmpty(),
                 qPrintable(log.filter(QStringLiteral("encerrante"), Qt::CaseInsensitive).join('\n')));
        // Its register numbers go on too.
        QCOMPARE(p.real(QStringLiteral("select min(REGISTRO) as v from BICOSABAST where ID > %1").arg(antes)), registro + 1);
    }
};

QTEST_GUILESS_MAIN(TstDemoSemLacuna)
#include "tst_demosemlacuna.moc"
