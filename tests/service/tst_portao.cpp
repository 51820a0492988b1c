// The gate server stopped, frozen and restarted under the real program: the service
// notices, writes why once in LogAutomacao.txt, captures nothing while the gate is
// closed and captures again once it answers. Real BrimoPosto without a display, real
// brimo-rest, the station's SQLite database, the Companytec stand-in on a scenario.
#include "tests/suporte/ProgramaSemTela.h"
#include "tests/suporte/PostoTeste.h"
#include "tests/suporte/ServidorRestTeste.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QString Usuario = QStringLiteral("posto");
const QString Senha = QStringLiteral("senha-do-portao");
const QString Restabelecida = QStringLiteral(" - Conexão com o servidor restabelecida");

}

class TstPortao : public QObject {
    Q_OBJECT

    PostoTeste posto_;
    ServidorRestTeste portao_;
    ProgramaSemTela programa_;
    quint16 porta_ = 0;

    QString portaoDb() const { return programa_.temp.filePath(QStringLiteral("portao.db")); }
    qint64 gravados() const { return contarLinhas(posto_.pasta.filePath(QStringLiteral("posto.db")), "BICOSABAST"); }
    int linhasCom(const QString& texto) const
    {
        return int(linhasLogAutomacao(posto_.pasta.path()).filter(texto).size());
    }

    // More fuelings than the test can read: each cycle takes one.
    void escreverCenario()
    {
        QJsonArray abastecimentos;
        for (int i = 0; i < 40; ++i)
            abastecimentos.append(QJsonObject{{"bico", "02"}, {"valor", 10.0 + i}, {"litros", 2.0}, {"precoUnitario", 5.0},
                                              {"duracao", "00:00:30"}, {"data", "15/03/2024"},
                                              {"hora", QStringLiteral("10:%1").arg(i, 2, 10, QLatin1Char('0'))},
                                              {"textoBruto", "CT02"}, {"registro", 700 + i},
                                              {"encerrante", 1000.0 + 2 * i}, {"integridade", 1}, {"resultado", 1}});
        QFile f(programa_.temp.filePath(QStringLiteral("cenario.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"abastecimentos", abastecimentos}}).toJson());
    }

private slots:
    void initTestCase()
    {
        criarBanco(portaoDb(), "create table eco (id integer);");
        portao_.iniciar(portaoDb(), Usuario, Senha);
        porta_ = portao_.porta;
        posto_.gravarDados(porta_, Usuario, Senha);
        configurarInicioAutomatico(posto_.pasta.path());
        escreverCenario();
        programa_.ambiente.insert("BRIMO_SIMULADOR", programa_.temp.filePath(QStringLiteral("cenario.json")));
        programa_.ambiente.insert("BRIMO_REGRAVAR_STATUS_MS", QString::number(10 * CicloTesteMs));
        programa_.iniciar(posto_.pasta.path());
        QVERIFY(programa_.processo.waitForStarted());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "Saída do BrimoPosto:\n" << programa_.saida() << "\nLogAutomacao.txt:\n"
                              << linhasLogAutomacao(posto_.pasta.path()).join('\n');
    }

    void capturaComPortaoNoAr()
    {
        QTRY_VERIFY_WITH_TIMEOUT(gravados() >= 1, 40000);
        QCOMPARE(linhasLogAutomacao(posto_.pasta.path()), QStringList());
    }

    void portaoParado()
    {
        const QString causa = QStringLiteral(" - Erro de Conexão ao Servidor: Falha na comunicação com o servidor REST "
                                             "127.0.0.1:%1: Couldn't connect to server").arg(porta_);
        // The gate's connection is kept between ticks; once the server is gone, the
        // next check sees it: at most the cycle already running stores one more.
        const qint64 noFim = gravados();
        portao_.parar();
        QTRY_COMPARE_WITH_TIMEOUT(linhasCom(causa), 1, 20000);
        const qint64 antes = gravados();
        QVERIFY2(antes <= noFim + 1, qPrintable(QStringLiteral("%1 gravados depois de parar o portão").arg(antes - noFim)));
        QTest::qWait(6 * CicloTesteMs);  // several more ticks with the gate closed
        QCOMPARE(linhasCom(causa), 1);
        QCOMPARE(gravados(), antes);

        portao_.iniciar(portaoDb(), Usuario, Senha, {}, 0, porta_);
        QTRY_VERIFY_WITH_TIMEOUT(gravados() > antes, 20000);
        QCOMPARE(linhasCom(Restabelecida), 1);
    }

    // A frozen server takes the connection and never answers: each check waits for
    // the request time-out (10 s), then the gate stays closed.
    void portaoCongelado()
    {
        const QString causa = QStringLiteral(" - Erro de Conexão ao Servidor: Falha na comunicação com o servidor REST "
                                             "127.0.0.1:%1: Timeout was reached").arg(porta_);
        sinalizar(portao_.processo, SIGSTOP);
        QTRY_COMPARE_WITH_TIMEOUT(linhasCom(causa), 1, 40000);
        const qint64 antes = gravados();
        QTest::qWait(14000);  // at least one more tick waiting on the frozen server
        QCOMPARE(linhasCom(causa), 1);
        QCOMPARE(gravados(), antes);

        sinalizar(portao_.processo, SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(gravados() > antes, 40000);
        QCOMPARE(linhasCom(Restabelecida), 2);
    }

    // The installer points the gate elsewhere and back: each change holds from the
    // next check on.
    void portaoMudadoPeloInstalador()
    {
        const quint16 outra = portaLivre();
        const QString causa = QStringLiteral(" - Erro de Conexão ao Servidor: Falha na comunicação com o servidor REST "
                                             "127.0.0.1:%1: Couldn't connect to server").arg(outra);
        posto_.gravarDados(outra, Usuario, Senha);
        QTRY_COMPARE_WITH_TIMEOUT(linhasCom(causa), 1, 20000);
        const qint64 antes = gravados();
        posto_.gravarDados(porta_, Usuario, Senha);
        QTRY_VERIFY_WITH_TIMEOUT(gravados() > antes, 20000);
    }

    // A status row changed by someone else is written again, although the station's
    // words did not change.
    void statusRegravado()
    {
        const auto status = [this] {
            return posto_.consultar(QStringLiteral("select status from BICOSAP where POSICAO_ST_CONCENTRADOR=7"))
                .campoTexto(QStringLiteral("status"));
        };
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Livre"), 20000);
        posto_.executar(QStringLiteral("update BICOSAP set status='x' where POSICAO_ST_CONCENTRADOR=7"));
        QCOMPARE(status(), QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Livre"), 20000);
    }

    // Every fueling read was stored once; SIGTERM ends the program in order, and it
    // printed nothing but its own lines.
    void encerramento()
    {
        QVERIFY(programa_.terminar());
        const QString saida = programa_.saida();
        QVERIFY(saida.contains(QStringLiteral(" - Serviço do Posto Parado...")));
        QVERIFY2(!saida.contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(saida));
        QCOMPARE(qint64(saida.count(QStringLiteral("- Gravação Bem Sucedida"))), gravados());
    }

    void cleanupTestCase() { sinalizar(portao_.processo, SIGCONT); }
};

QTEST_MAIN(TstPortao)
#include "tst_portao.moc"
