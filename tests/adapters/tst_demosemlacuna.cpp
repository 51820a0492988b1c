// The demo station of each vendor on the real program, run, stopped and run again on
// the same database: a concentrator keeps counting while the service is away, so every
// nozzle's totalizer goes on from its last stored fueling and no gap is found, before
// or after the restart.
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
        // The second station takes over the first one's database, as a restarted service would.
        ProgramaPosto antes;
        ProgramaPosto depois;
        const QString banco = depois.posto.pasta.filePath(QStringLiteral("posto.db"));
        const auto rodar = [&](ProgramaPosto& p, qint64 ate) {
            // The demo reads its prices, totalizers and register numbers from the station's database.
            qputenv("BRIMO_SIMULADOR_BANCO", p.posto.pasta.filePath(QStringLiteral("posto.db")).toUtf8());
            p.iniciar(concentrador, {});
            QTRY_VERIFY_WITH_TIMEOUT(p.posto.contar(QStringLiteral("BICOSABAST")) >= ate, 120000);
            p.encerrar();
            qunsetenv("BRIMO_SIMULADOR_BANCO");
        };
        rodar(antes, 4);
        if (QTest::currentTestFailed())
            return;
        const qint64 gravados = antes.posto.contar(QStringLiteral("BICOSABAST"));
        const double registro = antes.real(QStringLiteral("select max(REGISTRO) as v from BICOSABAST"));
        antes.posto.dm.Conexao.desconectar();
        depois.posto.dm.Conexao.desconectar();
        QVERIFY(QFile::remove(banco));
        QVERIFY(QFile::copy(antes.posto.pasta.filePath(QStringLiteral("posto.db")), banco));
        depois.posto.dm.Conexao.conectar();
        rodar(depois, gravados + 4);

        // Every row was checked, and none left a gap: neither during a run nor across the restart.
        for (ProgramaPosto* p : {&antes, &depois}) {
            const QString arquivo = p->posto.pasta.filePath(QStringLiteral("Encerrantes.db"));
            QVERIFY(QFile::exists(arquivo));
            QCOMPARE(ContinuidadeEncerrante(arquivo).lacunas().size(), 0);
            QCOMPARE(ContinuidadeEncerrante(arquivo).desconhecidos().size(), 0);
            const QStringList log = LogAutomacao::linhas(p->posto.pasta.filePath(QStringLiteral("LogAutomacao.txt")));
            QVERIFY2(log.filter(QStringLiteral("encerrante"), Qt::CaseInsensitive).isEmpty(),
                     qPrintable(log.filter(QStringLiteral("encerrante"), Qt::CaseInsensitive).join('\n')));
        }
        // Its register numbers go on too.
        QCOMPARE(depois.real(QStringLiteral("select min(REGISTRO) as v from BICOSABAST where ID > %1").arg(gravados)),
                 registro + 1);
    }
};

QTEST_GUILESS_MAIN(TstDemoSemLacuna)
#include "tst_demosemlacuna.moc"
