// The real program's start and end as an installer meets them: a termination signal
// during the automatic start, a DISPLAY that cannot be reached, scripts/iniciar.sh
// stopped by a signal. Only the service's own lines may reach the output.
#include "ProgramaSemTela.h"
#include "tests/station/PostoTeste.h"
#include "tests/tools/ServidorRestTeste.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

namespace {

const QString Usuario = QStringLiteral("posto");
const QString Senha = QStringLiteral("senha-do-portao");

bool escutando5088()
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, 5088);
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

}

class TstInicioPrograma : public QObject {
    Q_OBJECT

private slots:
    // SIGTERM while the automatic start waits for the gate: the start ends, then the
    // service stops and the program ends, instead of living on without a service.
    void sinalDuranteInicioAutomatico()
    {
        PostoTeste posto;
        ServidorRestTeste portao;
        ProgramaSemTela programa;
        const QString portaoDb = programa.temp.filePath(QStringLiteral("portao.db"));
        criarBanco(portaoDb, "create table eco (id integer);");
        portao.iniciar(portaoDb, Usuario, Senha);
        posto.gravarDados(portao.porta, Usuario, Senha);
        configurarInicioAutomatico(posto.pasta.path());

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
        QVERIFY(!escutando5088());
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

    // scripts/iniciar.sh stopped by SIGTERM stops the service first and leaves nothing
    // running. The script runs as written, from a copy whose setup step does nothing
    // (the build is there already).
    void iniciarRepassaSinal()
    {
        QTemporaryDir raiz;
        QVERIFY(QDir(raiz.path()).mkpath(QStringLiteral("scripts")));
        QVERIFY(QDir(raiz.path()).mkpath(QStringLiteral("station/sqlite")));
        for (const char* arquivo : {"scripts/iniciar.sh", "station/sqlite/esquema.sql", "station/sqlite/demonstracao.sql"})
            QVERIFY(QFile::copy(QStringLiteral(BRIMO_SOURCE_DIR "/") + arquivo, raiz.filePath(arquivo)));
        QFile configurar(raiz.filePath(QStringLiteral("scripts/configurar.sh")));
        QVERIFY(configurar.open(QIODevice::WriteOnly));
        configurar.write("#!/bin/sh\nexit 0\n");
        configurar.close();
        configurar.setPermissions(configurar.permissions() | QFileDevice::ExeOwner);

        QTcpServer livre;
        QVERIFY(livre.listen(QHostAddress::LocalHost, 0));
        const quint16 portaRest = livre.serverPort();
        livre.close();

        ProgramaSemTela script;
        script.ambiente.insert("BUILD_DIR", QStringLiteral(BRIMO_BIN_DIR "/.."));
        script.ambiente.insert("PASTA_POSTO", raiz.filePath(QStringLiteral("posto")));
        script.ambiente.insert("PORTA_REST", QString::number(portaRest));
        script.executar(QStringLiteral("bash"), {raiz.filePath(QStringLiteral("scripts/iniciar.sh"))});
        QTRY_VERIFY_WITH_TIMEOUT(script.saida().contains(QStringLiteral(" - Serviço do Posto Inicializado...")), 60000);
        QVERIFY(escutando5088());

        script.sinal(SIGTERM);
        const bool terminou = script.processo.waitForFinished(30000);
        const bool livre5088 = !escutando5088();
        const QString saida = script.saida();
        encerrarRestos(raiz.path());
        QVERIFY2(terminou, qPrintable(saida));
        QVERIFY2(livre5088, qPrintable(saida));
        QVERIFY2(saida.contains(QStringLiteral(" - Serviço do Posto Parado...")), qPrintable(saida));
    }
};

QTEST_MAIN(TstInicioPrograma)
#include "tst_inicioprograma.moc"
