// The command port of the real BrimoPosto under hostile local clients, with the
// descriptor limit of a small station (1024), the Companytec stand-in and a real gate.
#include "base/ArquivoIni.h"
#include "tests/suporte/AmbientePrograma.h"
#include "tests/suporte/ClienteLinha.h"
#include "tests/suporte/PostoTeste.h"
#include "tests/suporte/ServidorRestTeste.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {
// The same user and password go both to the REST test server and into the station's data, so the
// program can log in to it.
const QString ApiUsuario = QStringLiteral("posto");
const QString ApiSenha = QStringLiteral("senha-da-api-de-teste");
}

class TstPortaHostil : public QObject {
    Q_OBJECT

    PostoTeste posto_;
    // Holds the gate database, the scenario and its journal, the lock file and the program's
    // output.
    QTemporaryDir temp_;
    ServidorRestTeste rest_;
    QProcess programa_;
    // A free port taken when the object is built, handed to the program through ambienteRapido.
    const quint16 porta_ = portaLivre();

    QString arquivo(const QString& nome) const { return temp_.filePath(nome); }
    QString cenario() const { return arquivo(QStringLiteral("cenario.json")); }
    // The journal sits beside the scenario, with ".diario" added to its name; a missing journal
    // reads as empty.
    QString diario() const
    {
        QFile f(cenario() + QStringLiteral(".diario"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // -1 stands for a failed query, so a read error shows up as a failed comparison instead of an
    // exception leaving the slot.
    double valorVenda()
    {
        try {
            return posto_.consultar(QStringLiteral("select valor_venda as v from produtos where id=1"))
                .campoReal(QStringLiteral("v"));
        } catch (const std::exception&) {
            return -1;
        }
    }

private slots:
    // Order matters here. The REST server must run before gravarDados, which needs its port. Every
    // setting and the scenario must also be in place before the program starts and reads them.
    void initTestCase()
    {
        QVERIFY(temp_.isValid());
        const QString gate = arquivo(QStringLiteral("gate.db"));
        criarBanco(gate, "create table eco (id integer);");
        rest_.iniciar(gate, ApiUsuario, ApiSenha);
        QFile f(cenario());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Nozzle 05 carries encerrante 234567.89, which the |E|05| query must return in comma
        // form.
        f.write(QJsonDocument(QJsonObject{{"bicos", QJsonObject{{"01", QJsonObject{}}, {"02", QJsonObject{}},
                                                       {"05", QJsonObject{{"encerrante", 234567.89}}}}}})
                    .toJson());
        f.close();
        posto_.gravarDados(rest_.porta, ApiUsuario, ApiSenha);
        ArquivoIni geral(posto_.pasta.filePath(QStringLiteral("ConfigGeral.ini")));
        const QString secao = QStringLiteral("POSTO");
        geral.gravarInteiro(secao, QStringLiteral("CONCENTRADOR"), 0);
        geral.gravarInteiro(secao, QStringLiteral("COMUNICACAO"), 0);
        geral.gravarTexto(secao, QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
        geral.gravarTexto(secao, QStringLiteral("AUTOINICIA"), QStringLiteral("S"));
        portaPainelPropria(posto_.pasta.path());
        posto_.executar(QStringLiteral("update produtos set valor_venda=5.5 where id=1"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no display, the program is forced onto the offscreen platform.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BRIMO_GUARDA", arquivo(QStringLiteral("guarda.lock")));
        env.insert("BRIMO_SIMULADOR", cenario());
        ambienteRapido(env, porta_);
        programa_.setProcessEnvironment(env);
        programa_.setProcessChannelMode(QProcess::MergedChannels);
        programa_.setStandardOutputFile(arquivo(QStringLiteral("saida.txt")));
        // This runs in the child before exec, so only the program gets 1024 as both its soft and
        // hard descriptor limit.
        programa_.setChildProcessModifier([] {
            const rlimit lim{1024, 1024};
            setrlimit(RLIMIT_NOFILE, &lim);
        });
        programa_.start(QStringLiteral(BRIMO_BIN_DIR "/BrimoPosto"), {"--pasta", posto_.pasta.path()});
        QVERIFY(programa_.waitForStarted());
        // Retries the probe for up to 40 s while the program starts and opens the port.
        QTRY_COMPARE_WITH_TIMEOUT(enviarLinha(porta_, "CONEXAO\n", 1000).dados, QByteArray("OK\r\n"), 40000);
    }

    // A thousand idle connections: the program stays up, holds no thread for them, and
    // a real client is still served, its command carried out.
    void milConexoesOciosas()
    {
        // 1000 connections against a limit of 1024 leave the program few descriptors of its own.
        std::vector<int> ociosas;
        // Each connection sends an unfinished price line, "|P|1|" with no end, and then stays
        // silent.
        for (int i = 0; i < 1000; ++i) {
            ociosas.push_back(conectarNativo(porta_));
            QVERIFY(ociosas.back() >= 0);
            ::send(ociosas.back(), "|P|1|", 5, MSG_NOSIGNAL);
        }
        QCOMPARE(enviarLinha(porta_, "CONEXAO\n", 5000).dados, QByteArray("OK\r\n"));
        // The real client is still served end to end: the nozzle total comes back from the
        // scenario.
        QCOMPARE(enviarLinha(porta_, "|E|05|\r\n", 40000).dados, QByteArray("234567,89\r\n"));
        QCOMPARE(programa_.state(), QProcess::Running);
        // A thread per connection would be a hundred at the cap.
        QVERIFY2(threadsDoProcesso(programa_.processId()) < 30, qPrintable(QString::number(threadsDoProcesso(programa_.processId()))));
        // Closing the sockets releases their descriptors before the next slot runs.
        for (int s : ociosas)
            ::close(s);
    }

    // A price that is no price at the concentrator never reaches it or the price tables.
    void precoRecusado_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<QByteArray>("resposta");
        // This tail is shared by the refusals: a price must be above zero and at most 99,999.
        const QByteArray teto = " nao e maior que zero e ate 99,999\r\n";
        QTest::newRow("zero") << QByteArray("|P|1|0|3|\r\n") << "Preco recusado: 0" + teto;
        // 0,0001 rounded to 3 places is 0,000, so it is refused, and the message shows both forms.
        QTest::newRow("zero nas casas") << QByteArray("|P|1|0,0001|3|\r\n")
                                        << "Preco recusado: 0,0001 (0,000 com 3 casas)" + teto;
        // The same check holds when the second field is the number 1 rather than P.
        QTest::newRow("nivel zero nas casas") << QByteArray("|1|2|0,0004|3|\r\n")
                                              << "Preco recusado: 0,0004 (0,000 com 3 casas)" + teto;
        // 259 and -253 both fall outside 0 to 255. Each is 3 modulo 256, so these rows check that
        // they are refused and not reduced to 3 places.
        QTest::newRow("casas acima de 255") << QByteArray("|P|1|5,999|259|\r\n")
                                            << QByteArray("Preco recusado: 259 casas decimais, fora de 0 a 255\r\n");
        QTest::newRow("casas negativas") << QByteArray("|1|1|5,999|-253|\r\n")
                                         << QByteArray("Preco recusado: -253 casas decimais, fora de 0 a 255\r\n");
    }
    void precoRecusado()
    {
        QFETCH(QByteArray, linha);
        const Resposta r = enviarLinha(porta_, linha, 40000);
        // Compares the reply with the "resposta" column of the current row.
        QTEST(r.dados, "resposta");
        // The next real price command goes through, after the refused one.
        QCOMPARE(enviarMeiaConexao(porta_, "|P|1|5,899|3|\r\n").dados, QByteArray("None\r\n"));
        // Every SetPrice in the journal, across all rows, must be the 5.899 one, so no refused
        // price reached the concentrator.
        const QStringList precos = diario().split(QLatin1Char('\n')).filter(QStringLiteral(" preco="));
        QVERIFY(!precos.isEmpty());
        for (const QString& l : precos)
            QVERIFY2(l.startsWith(QStringLiteral("SetPrice bico=01 preco=5.899 decimais=3 ")), qPrintable(l));
        // The price table must also have followed the accepted command.
        QCOMPARE(valorVenda(), 5.899);
    }

    // Sends terminate first, and kills the program only if it has not exited within 30 s.
    void cleanupTestCase()
    {
        if (programa_.state() != QProcess::NotRunning) {
            programa_.terminate();
            if (!programa_.waitForFinished(30000))
                programa_.kill();
        }
    }
};

QTEST_MAIN(TstPortaHostil)
#include "tst_portahostil.moc"
