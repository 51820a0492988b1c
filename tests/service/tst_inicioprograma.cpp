// The real program's start and end as an installer meets them: a termination signal
// during the automatic start, an automatic start that meets no database and tries
// again, a DISPLAY that cannot be reached, scripts/iniciar.sh stopped by a signal with
// a display and without one. Only the service's own lines may reach the output.
#include "tests/suporte/ProgramaSemTela.h"
#include "tests/suporte/TelaVirtual.h"
#include "tests/suporte/PostoTeste.h"
#include "tests/suporte/ServidorRestTeste.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

const QString Usuario = QStringLiteral("posto");
const QString Senha = QStringLiteral("senha-do-portao");

bool escutando(quint16 porta)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    return s.waitForConnected(3000);
}

// Every line that is not empty begins with the log's time stamp.
bool soLinhasDoServico(const QString& saida)
{
    static const QRegularExpression carimbo(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"));
    for (const QString& l : saida.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!carimbo.match(l).hasMatch())
            return false;
    return true;
}

// Processes left behind whose command line names the folder: ended one by one by id.
void encerrarRestos(const QString& pasta)
{
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        bool ehPid = false;
        const int pid = it.fileName().toInt(&ehPid);
        QFile cmd(dir + QStringLiteral("/cmdline"));
        if (ehPid && pid != QCoreApplication::applicationPid() && cmd.open(QIODevice::ReadOnly)
            && QString::fromUtf8(cmd.readAll()).contains(pasta))
            ::kill(pid, SIGKILL);
    }
}

// A station whose gate server runs, started by "Auto Inicia", and the program for it.
struct PostoComPortao {
    PostoTeste posto;
    ServidorRestTeste portao;
    ProgramaSemTela programa;

    PostoComPortao()
    {
        const QString portaoDb = programa.temp.filePath(QStringLiteral("portao.db"));
        criarBanco(portaoDb, "create table eco (id integer);");
        portao.iniciar(portaoDb, Usuario, Senha);
        posto.gravarDados(portao.porta, Usuario, Senha);
        configurarInicioAutomatico(posto.pasta.path());
    }
};

}

class TstInicioPrograma : public QObject {
    Q_OBJECT

private slots:
    // SIGTERM while the automatic start waits for the gate: the start ends, then the
    // service stops and the program ends, instead of living on without a service.
    void sinalDuranteInicioAutomatico()
    {
        PostoComPortao p;
        PostoTeste& posto = p.posto;
        ServidorRestTeste& portao = p.portao;
        ProgramaSemTela& programa = p.programa;

        sinalizar(portao.processo, SIGSTOP);  // the start's check waits for it
        programa.iniciar(posto.pasta.path());
        QTRY_VERIFY_WITH_TIMEOUT(programa.saida().contains(QStringLiteral(" - Verificação de Conexão Com o Servidor...")),
                                 30000);
        programa.sinal(SIGTERM);
        sinalizar(portao.processo, SIGCONT);
        const bool terminou = programa.processo.waitForFinished(30000);
        const QString saida = programa.saida();
        QVERIFY2(terminou, qPrintable(saida));
        QCOMPARE(programa.processo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(programa.processo.exitCode(), 0);
        QVERIFY2(saida.contains(QStringLiteral(" - Serviço do Posto Inicializado...")), qPrintable(saida));
        QVERIFY2(saida.contains(QStringLiteral(" - Serviço do Posto Parado...")), qPrintable(saida));
        QVERIFY2(soLinhasDoServico(saida), qPrintable(saida));
        QVERIFY(!escutando(programa.portaComandos));
    }

    // Without a display the program runs the service alone: no platform plugin is ever
    // loaded, so there is no GUI application and a widget would end the program; it
    // captures and stops as it does with a window.
    void semJanela()
    {
        PostoComPortao p;
        p.programa.iniciar(p.posto.pasta.path());
        const QString banco = p.posto.pasta.filePath(QStringLiteral("posto.db"));
        QTRY_VERIFY2_WITH_TIMEOUT(contarLinhas(banco, "BICOSABAST") >= 1, qPrintable(p.programa.saida()), 60000);
        QFile mapas(QStringLiteral("/proc/%1/maps").arg(p.programa.processo.processId()));
        QVERIFY(mapas.open(QIODevice::ReadOnly));
        const QByteArray carregado = mapas.readAll();
        QVERIFY(carregado.contains("libQt6Core"));
        QVERIFY2(!carregado.contains("/platforms/"), carregado.constData());
        QVERIFY(p.programa.terminar());
        QVERIFY2(!p.programa.saida().contains(QStringLiteral("QWidget")), qPrintable(p.programa.saida()));
    }

    // A station that boots before its database answers: the automatic start is tried
    // again until it succeeds, with one cause line, and then capture begins.
    void inicioAutomaticoTentaDeNovo()
    {
        PostoComPortao p;
        PostoTeste& posto = p.posto;
        ServidorRestTeste& portao = p.portao;
        ProgramaSemTela& programa = p.programa;
        ArquivoIni(posto.pasta.filePath(QStringLiteral("ConfigGeral.ini")))
            .gravarInteiro(QStringLiteral("POSTO"), QStringLiteral("TEMPO_REINICIO_AUTOMATICO"), 1);
        // The database's folder is not there yet: it cannot be opened.
        posto.cifrar(QStringLiteral("Config.ini"), QStringLiteral("SERVIDOR"), QStringLiteral("sqlite:dados/posto.db"));

        programa.iniciar(posto.pasta.path());
        const QString tentativa = QStringLiteral(" - Início Automático: nova tentativa em 1 segundos...");
        QTRY_VERIFY2_WITH_TIMEOUT(programa.saida().count(tentativa) >= 3, qPrintable(programa.saida()), 30000);
        const QStringList causas = linhasLogAutomacao(posto.pasta.path());
        QCOMPARE(causas.size(), 1);
        QVERIFY2(causas[0].startsWith(QStringLiteral(" - Servidor Não Encontrado: Banco de dados não conectou")),
                 qPrintable(causas[0]));

        const QString banco = posto.pasta.filePath(QStringLiteral("dados/posto.db"));
        QVERIFY(QDir(posto.pasta.path()).mkpath(QStringLiteral("dados")));
        criarBancoPosto(banco, true);
        QTRY_VERIFY2_WITH_TIMEOUT(contarLinhas(banco, "BICOSABAST") >= 1, qPrintable(programa.saida()), 60000);
        QVERIFY(programa.saida().contains(QStringLiteral(" - Serviço do Posto Inicializado...")));
        const QStringList log = linhasLogAutomacao(posto.pasta.path());
        QVERIFY2(log == causas + QStringList{QStringLiteral(" - Conexão com o servidor restabelecida")},
                 qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(programa.terminar());
    }

    // A DISPLAY set to a display that is not there: the program runs without one and
    // says so in one line.
    void displayInacessivel()
    {
        QTemporaryDir pasta;
        ProgramaSemTela programa;
        programa.ambiente.insert("DISPLAY", ":97");
        programa.iniciar(pasta.path());
        const QString aviso = QStringLiteral("Tela :97 inacessível: o programa roda sem tela.\n");
        QTRY_COMPARE_WITH_TIMEOUT(programa.saida(), aviso, 20000);
        QTest::qWait(500);  // time for anything else it would print
        QVERIFY(programa.terminar());
        QCOMPARE(programa.saida(), aviso);
    }

    // An output whose reader is gone (a restart after an update keeps the ended
    // program's pipes) fails the program's writes but never ends it.
    void saidaSemLeitor()
    {
        QTemporaryDir pasta;
        ProgramaSemTela programa;
        programa.ambiente.insert("DISPLAY", ":97");  // so that it writes at once
        int canos[2];
        QVERIFY(::pipe(canos) == 0);
        ::close(canos[0]);
        const int escrita = canos[1];
        programa.processo.setChildProcessModifier([escrita] {
            ::dup2(escrita, STDOUT_FILENO);
            ::dup2(escrita, STDERR_FILENO);
        });
        programa.processo.setProcessEnvironment(programa.ambiente);
        programa.processo.start(QStringLiteral(BRIMO_BIN_DIR "/BrimoPosto"), {"--pasta", pasta.path()});
        ::close(escrita);
        QVERIFY(programa.processo.waitForStarted(10000));
        QTest::qWait(2000);
        QCOMPARE(programa.processo.state(), QProcess::Running);
        QVERIFY(programa.terminar());
    }

    // scripts/iniciar.sh stopped by SIGTERM, or by Ctrl+C (SIGINT to its whole process
    // group), with a display or without one, stops the service in order (its stop line,
    // code 0) and leaves nothing running. The script runs as written, from a copy whose
    // setup step does nothing (the build is there already).
    void iniciarRepassaSinal_data()
    {
        QTest::addColumn<bool>("comTela");
        QTest::addColumn<int>("sinal");
        QTest::newRow("sem tela, SIGTERM") << false << int(SIGTERM);
        QTest::newRow("sem tela, Ctrl+C") << false << int(SIGINT);
        QTest::newRow("com tela, SIGTERM") << true << int(SIGTERM);
        QTest::newRow("com tela, Ctrl+C") << true << int(SIGINT);
    }
    void iniciarRepassaSinal()
    {
        QFETCH(bool, comTela);
        QFETCH(int, sinal);
        QTemporaryDir raiz;
        copiarIniciar(raiz.path());

        const quint16 portaRest = portaLivre();

        std::unique_ptr<TelaVirtual> tela;
        ProgramaSemTela script;
        if (comTela) {
            tela = std::make_unique<TelaVirtual>();
            script.ambiente.insert("DISPLAY", tela->display);
        }
        script.ambiente.insert("BUILD_DIR", QStringLiteral(BRIMO_BIN_DIR "/.."));
        script.ambiente.insert("PASTA_POSTO", raiz.filePath(QStringLiteral("posto")));
        script.ambiente.insert("PORTA_REST", QString::number(portaRest));
        // The folder's status page on a port of its own, beside other tests' programs.
        QVERIFY(QDir(raiz.path()).mkpath(QStringLiteral("posto")));
        portaPainelPropria(raiz.filePath(QStringLiteral("posto")));
        // A process group of its own, as a terminal gives the command it runs.
        script.processo.setChildProcessModifier([] { ::setpgid(0, 0); });
        script.executar(QStringLiteral("bash"), {raiz.filePath(QStringLiteral("scripts/iniciar.sh"))});
        QTRY_VERIFY_WITH_TIMEOUT(script.saida().contains(QStringLiteral(" - Serviço do Posto Inicializado...")), 60000);
        QVERIFY(escutando(script.portaComandos));

        if (sinal == SIGINT)
            ::kill(-pid_t(script.processo.processId()), SIGINT);
        else
            script.sinal(SIGTERM);
        const bool terminou = script.processo.waitForFinished(30000);
        const bool portaLiberada = !escutando(script.portaComandos);
        const QString saida = script.saida();
        encerrarRestos(raiz.path());
        QVERIFY2(terminou, qPrintable(saida));
        QVERIFY2(portaLiberada, qPrintable(saida));
        QVERIFY2(saida.contains(QStringLiteral(" - Serviço do Posto Parado...")), qPrintable(saida));
        QCOMPARE(script.processo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(script.processo.exitCode(), 0);
        QVERIFY2(!saida.contains(QStringLiteral("Confirma o Fechamento do Posto?")), qPrintable(saida));
    }
};

QTEST_MAIN(TstInicioPrograma)
#include "tst_inicioprograma.moc"
