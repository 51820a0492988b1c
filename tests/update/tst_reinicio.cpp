// The update end to end on the real executable: a copy of the program in a folder of
// its own finds a newer signed version on the central server (brimo-rest) and the FTP
// server, installs it, and the new executable is the one running afterwards, with the
// same station folder: started by the old one once it released the single-instance
// guard, or by scripts/iniciar.sh. A refused update never keeps the program from stopping.
#include "tests/suporte/ServidorRestTeste.h"
#include "tests/suporte/AtualizacaoTeste.h"
#include "tests/suporte/ProgramaSemTela.h"
#include "tests/suporte/TelaVirtual.h"

#include "base/ArquivoIni.h"
#include "station/BancoPosto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

quint64 inode(const QString& caminho)
{
    struct stat st {};
    return ::stat(QFile::encodeName(caminho).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

}

class TstReinicio : public QObject {
    Q_OBJECT
    QTemporaryDir guardas;
    QString guarda;
    quint16 portaComandos = 0;

    QProcessEnvironment ambiente() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("BRIMO_GUARDA", guarda);
        ambienteRapido(env, portaComandos);
        return env;
    }
    // The process holding the guard (from /proc/locks), or 0.
    qint64 donoDaGuarda() const
    {
        const QString no = QString(":%1 ").arg(inode(guarda));
        QFile locks("/proc/locks");
        if (!locks.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& linha : locks.readAll().split('\n')) {
            const QString l = QString::fromLatin1(linha);
            if (l.contains("FLOCK") && l.contains(no))
                return l.split(' ', Qt::SkipEmptyParts).value(4).toLongLong();
        }
        return 0;
    }
    static QStringList linhaDeComando(qint64 pid)
    {
        QFile f(QString("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList r;
        for (const QByteArray& a : f.readAll().split('\0'))
            r << QString::fromLocal8Bit(a);
        return r;
    }
    // Gone or a zombie: the restarted program is no child of ours, so we cannot reap it.
    static bool vivo(qint64 pid)
    {
        QFile f(QString("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray st = f.readAll();
        return st.mid(st.lastIndexOf(')') + 2, 1) != "Z";
    }
    static bool terminar(qint64 pid)
    {
        ::kill(pid_t(pid), SIGTERM);
        for (int i = 0; i < 200 && vivo(pid); ++i)
            QTest::qWait(100);
        return !vivo(pid);
    }

private slots:
    void init()
    {
        static int n = 0;
        guarda = guardas.filePath(QString("guarda%1.lock").arg(++n));
        portaComandos = portaLivre();
    }

    // A program started by an update waits for the guard instead of giving up.
    void reinicioEsperaAGuarda()
    {
        QTemporaryDir pasta;
        QProcess primeira;
        primeira.setProcessEnvironment(ambiente());
        primeira.start(BRIMO_BIN_DIR "/BrimoPosto", {"--pasta", pasta.path()});
        QTRY_VERIFY_WITH_TIMEOUT(donoDaGuarda() == primeira.processId(), 20000);

        QProcess nova;
        nova.setProcessEnvironment(ambiente());
        nova.start(BRIMO_BIN_DIR "/BrimoPosto", {"--pasta", pasta.path(), "--reinicio"});
        QVERIFY(nova.waitForStarted());
        QVERIFY(!nova.waitForFinished(2000));
        QCOMPARE(donoDaGuarda(), primeira.processId());

        primeira.terminate();
        QVERIFY(primeira.waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(donoDaGuarda() == nova.processId(), 20000);
        nova.terminate();
        QVERIFY(nova.waitForFinished(20000));
        QCOMPARE(nova.exitCode(), 0);
    }

    // Started by hand with a relative station folder, the program starts its successor
    // itself with every path made absolute; supervised, it ends with code 75 and leaves
    // the restart to the supervisor. Either way no question is asked and the installed
    // archive is gone.
    void atualizacaoDoExecutavelReal_data()
    {
        QTest::addColumn<bool>("supervisionado");
        QTest::addColumn<bool>("comTela");
        QTest::newRow("à mão, pasta relativa") << false << false;
        QTest::newRow("supervisionado") << true << false;
        QTest::newRow("supervisionado, com tela") << true << true;
    }
    void atualizacaoDoExecutavelReal()
    {
        QFETCH(bool, supervisionado);
        QFETCH(bool, comTela);
        PostoAtualizavel posto;
        const QFileInfo pasta(posto.pasta.path());
        std::unique_ptr<TelaVirtual> tela;
        QProcessEnvironment env = ambiente();
        if (comTela) {
            tela = std::make_unique<TelaVirtual>();
            env.insert("DISPLAY", tela->display);
        }

        // Output into files: the restarted program inherits them and outlives the old one.
        const QString log = posto.central.filePath("saida.txt");
        QProcess velho;
        velho.setProcessEnvironment(env);
        velho.setStandardOutputFile(log);
        velho.setStandardErrorFile(posto.central.filePath("erros.txt"));
        velho.setWorkingDirectory(pasta.absolutePath());
        QStringList args{"--pasta", pasta.fileName(), "--atualizar"};
        if (supervisionado)
            args << "--supervisionado";
        velho.start(posto.exe, args);
        const bool terminou = velho.waitForFinished(60000);
        const QString saida = QString::fromUtf8(lerArquivo(log));
        // What the program said on both outputs, for a failure's message.
        // The exit first: a long output is cut at the end.
        const QString tudo = QStringLiteral("código de saída %1, %2\n").arg(velho.exitCode()).arg(velho.exitStatus())
                             + QString::fromUtf8(lerArquivo(posto.central.filePath("erros.txt"))) + saida;
        QVERIFY2(terminou, qPrintable(tudo));
        QVERIFY2(velho.exitCode() == (supervisionado ? 75 : 0), qPrintable(tudo));
        QVERIFY2(saida.contains("Atualização concluída com sucesso. A aplicação será reiniciada."), qPrintable(saida));
        QVERIFY2(!saida.contains("Confirma o Fechamento do Posto?"), qPrintable(saida));
        QVERIFY(!saida.contains(posto.senha) && !saida.contains(posto.senhaFtp));
        QCOMPARE(lerArquivo(posto.exe), posto.novo);
        QCOMPARE(lerArquivo(posto.backup()), posto.antigo);
        QVERIFY(!QFile::exists(posto.pasta.filePath("BrimoPosto.rar")));

        if (supervisionado) {
            QTest::qWait(2000);  // time for a successor to show up, if one was started
            QCOMPARE(donoDaGuarda(), qint64(0));
        } else {
            // The new executable took the guard and runs with the same station folder.
            qint64 pid = 0;
            QTRY_VERIFY2_WITH_TIMEOUT((pid = donoDaGuarda()) != 0, qPrintable(QString::fromUtf8(lerArquivo(log))), 40000);
            // Whatever fails below, the restarted program does not outlive the test.
            auto fim = qScopeGuard([&pid] {
                if (pid)
                    terminar(pid);
            });
            // The new program checked again, found its own version, and its service runs.
            QTRY_VERIFY2_WITH_TIMEOUT(lerArquivo(log).count("Serviço do Posto Inicializado...") == 2,
                                      qPrintable(QString::fromUtf8(lerArquivo(log))), 40000);
            QVERIFY(lerArquivo(log).contains("Não Há Atualização Disponível..."));
            QCOMPARE(QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget(), posto.exe);
            struct stat rodando {};
            QCOMPARE(::stat(QFile::encodeName(QString("/proc/%1/exe").arg(pid)).constData(), &rodando), 0);
            QCOMPARE(quint64(rodando.st_ino), inode(posto.exe));
            const QStringList argsNovo = linhaDeComando(pid);
            QVERIFY2(argsNovo.contains("--pasta")
                         && argsNovo.value(argsNovo.indexOf("--pasta") + 1) == pasta.absoluteFilePath()
                         && argsNovo.count("--reinicio") == 1 && argsNovo.contains("--atualizar"),
                     qPrintable(argsNovo.join(' ')));
            QVERIFY(terminar(pid));
            pid = 0;
            QVERIFY(!lerArquivo(log).contains("Confirma o Fechamento do Posto?"));
        }

        // The station records the central version text exactly.
        sqlite3* s = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(posto.pasta.filePath("posto.db")).constData(), &s), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s, "select VERSAO from VERSOES where APP = 'BrimoPosto'", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), QString("1.0.0.1"));
        sqlite3_finalize(st);
        sqlite3_close(s);
    }

    // After each kind of refused update the program goes on, the refusal is in
    // LogAutomacao.txt, and SIGTERM stops the service and ends the program.
    void recusaNaoImpedeParada_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("motivo");
        linhasAssinaturaRecusada();
        QTest::newRow("entrada ../") << "../" << "\"..\"";
        QTest::newRow("sem o executável") << "sem executável" << "não contém o executável";
        QTest::newRow("link simbólico") << "link" << "não é um arquivo comum";
        QTest::newRow("caminho absoluto") << "absoluto" << "caminho absoluto";
        QTest::newRow("nome repetido") << "repetido" << "repetido";
        QTest::newRow("acima do limite de tamanho") << "limite" << "acima do limite de 1 MB";
        QTest::newRow("sem espaço livre") << "espaço" << "bytes livres";
    }
    void recusaNaoImpedeParada()
    {
        QFETCH(QString, caso);
        QFETCH(QString, motivo);
        PostoAtualizavel posto;
        const QString arquivo = posto.arquivo();
        const QString ini = posto.pasta.filePath("ConfigGeral.ini");
        auto entradas = [&](const QList<Entrada>& e) {
            criarArquivoAtualizacao(arquivo, e);
            assinar(posto.chave(), arquivo, "1.0.0.1");
        };
        // A file of this size that takes no room: the server reports its size.
        auto grande = [&](qint64 tamanho) {
            QFile f(arquivo);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(tamanho));
        };
        estragarAssinatura(caso, arquivo, posto.chave(), ini);
        if (caso == "../")
            entradas({{"BrimoPosto", posto.novo}, {"../fora.txt", "x"}});
        if (caso == "sem executável")
            entradas({{"outro", posto.novo}});
        if (caso == "link")
            entradas({{"BrimoPosto", posto.novo}, {"senhas", {}, "/etc/shadow"}});
        if (caso == "absoluto")
            entradas({{"BrimoPosto", posto.novo}, {"/tmp/fora.txt", "x"}});
        if (caso == "repetido")
            entradas({{"a/BrimoPosto", posto.novo}, {"b/BrimoPosto", "outro"}});
        if (caso == "limite") {
            ArquivoIni(ini).gravarInteiro("ATUALIZACAO", "TAMANHO_MAXIMO_MB", 1);
            grande(2 * 1024 * 1024);
        }
        if (caso == "espaço") {
            const qint64 livre = QStorageInfo(posto.pasta.path()).bytesAvailable();
            ArquivoIni(ini).gravarInteiro("ATUALIZACAO", "TAMANHO_MAXIMO_MB", int(livre / 1024 / 1024 + 2048));
            grande(livre + qint64(1024) * 1024 * 1024);
        }

        ProgramaSemTela programa;
        programa.ambiente.insert("BRIMO_GUARDA", guarda);
        // Supervised: an update wrongly installed ends the program instead of leaving a
        // detached successor behind.
        programa.executar(posto.exe, {"--pasta", posto.pasta.path(), "--atualizar", "--supervisionado"});
        auto recusas = [&] {
            return linhasLogAutomacao(posto.pasta.path()).filter(QRegularExpression("^ - Erro ao (baixar|instalar) a atualização: "));
        };
        QElapsedTimer espera;
        espera.start();
        while (recusas().isEmpty() && espera.elapsed() < 60000) {
            // A download that goes ahead for an archive it should refuse stops here,
            // long before it fills the disk.
            if (QFileInfo(posto.pasta.filePath("BrimoPosto.rar")).size() > 16 * 1024 * 1024) {
                programa.processo.kill();
                QFAIL("download de um arquivo que devia ser recusado");
            }
            QTest::qWait(20);
        }
        QVERIFY2(!recusas().isEmpty(), qPrintable(programa.saida()));
        QCOMPARE(recusas().size(), 1);
        QVERIFY2(recusas()[0].contains(motivo), qPrintable(recusas()[0]));
        QVERIFY(programa.processo.state() == QProcess::Running);

        QVERIFY2(programa.terminar(), qPrintable(programa.saida()));
        QVERIFY2(programa.saida().contains(" - Serviço do Posto Parado..."), qPrintable(programa.saida()));
        QCOMPARE(lerArquivo(posto.exe), posto.antigo);
        QVERIFY(!QFile::exists(posto.backup()));
        QVERIFY(!QFile::exists(posto.pasta.filePath("BrimoPosto.rar")));
    }

    // scripts/iniciar.sh --atualizar: the program it runs installs the update and asks
    // for a restart (code 75); the script starts the new version under itself, with the
    // same arguments, and a stop of the script stops it in order.
    void iniciarReiniciaAposAtualizacao()
    {
        PostoAtualizavel posto;
        QTemporaryDir raiz;
        copiarIniciar(raiz.path());
        // The script's build folder: its bin/ is the program's folder, the other tools
        // and the stand-in libraries linked in beside the copy being updated.
        QVERIFY(QDir(raiz.path()).mkpath("build"));
        QVERIFY(QFile::link(posto.programa.path(), raiz.filePath("build/bin")));
        for (const QFileInfo& f : QDir(BRIMO_BIN_DIR).entryInfoList(QDir::Files))
            if (f.fileName() != "BrimoPosto")
                QFile::link(f.absoluteFilePath(), posto.programa.filePath(f.fileName()));

        const quint16 portaRest = portaLivre();

        ProgramaSemTela script;
        script.ambiente.insert("BRIMO_GUARDA", guarda);
        script.ambiente.insert("BUILD_DIR", raiz.filePath("build"));
        script.ambiente.insert("PASTA_POSTO", posto.pasta.path());
        script.ambiente.insert("PORTA_REST", QString::number(portaRest));
        script.executar("bash", {raiz.filePath("scripts/iniciar.sh"), "--atualizar"});
        QTRY_VERIFY2_WITH_TIMEOUT(script.saida().count("Serviço do Posto Inicializado...") == 2, qPrintable(script.saida()),
                                  60000);
        QTRY_VERIFY_WITH_TIMEOUT(donoDaGuarda() != 0, 20000);
        const qint64 pid = donoDaGuarda();
        QCOMPARE(lerArquivo(posto.exe), posto.novo);
        QCOMPARE(QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget(), posto.exe);
        QFile estado(QString("/proc/%1/stat").arg(pid));
        QVERIFY(estado.open(QIODevice::ReadOnly));
        const QByteArray st = estado.readAll();
        QCOMPARE(st.mid(st.lastIndexOf(')') + 2).split(' ').value(1).toLongLong(), script.processo.processId());
        QVERIFY(linhaDeComando(pid).contains("--atualizar"));
        QVERIFY(linhaDeComando(pid).contains("--supervisionado"));

        QVERIFY2(script.terminar(), qPrintable(script.saida()));
        QVERIFY2(script.saida().contains(" - Serviço do Posto Parado..."), qPrintable(script.saida()));
        QVERIFY(!vivo(pid));
    }
};

QTEST_MAIN(TstReinicio)
#include "tst_reinicio.moc"
