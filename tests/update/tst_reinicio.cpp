// The update end to end on the real executable: a copy of the program in a folder of
// its own finds a newer signed version on the central server (brimo-rest) and the FTP
// server, installs it, and the new executable is the one running afterwards, with the
// same station folder, once the old one released the single-instance guard.
#include "../tools/ServidorRestTeste.h"
#include "AtualizacaoTeste.h"

#include "station/BancoPosto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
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

    QProcessEnvironment ambiente() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("BRIMO_GUARDA", guarda);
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

    void atualizacaoDoExecutavelReal()
    {
        QTemporaryDir programa;  // the executable's folder
        QTemporaryDir pasta;     // the station folder
        QTemporaryDir central;
        const QString exe = programa.filePath("BrimoPosto");
        QVERIFY(QFile::copy(BRIMO_BIN_DIR "/BrimoPosto", exe));
        const QByteArray antigo = lerArquivo(exe);

        // Station: SQLite database, the service with no concentrator adapter, auto start.
        criarBancoPosto(pasta.filePath("posto.db"), true);
        gravarArquivo(pasta.filePath("ConfigGeral.ini"),
                      "[POSTO]\r\nCONCENTRADOR=1\r\nCOMUNICACAO=0\r\nAUTOINICIA=S\r\n");

        // Central server: version 1.0.0.1 published, the FTP account.
        const QString usuario = "central", senha = "s3nh@ central", usuarioFtp = "ftpposto", senhaFtp = "ftp;s3nh@";
        QDir(central.path()).mkpath("ftp/atualizacao");
        ServidorFtpTeste ftp;
        ftp.iniciar(central.filePath("ftp"), usuarioFtp, senhaFtp);
        const QString db = central.filePath("central.db");
        criarBanco(db, lerArquivo(BRIMO_SOURCE_DIR "/station/sqlite/central.sql").constData());
        criarBanco(db, QString("insert into VERSOES values ('BrimoPosto', '1.0.0.1');"
                               "insert into FTP values ('127.0.0.1:%1', '%2', '%3');")
                           .arg(ftp.porta).arg(usuarioFtp, senhaFtp).toUtf8().constData());
        ServidorRestTeste rest;  // gate and update server alike
        rest.iniciar(db, usuario, senha);

        // The publisher: key pair, archive holding the new executable (the program with
        // bytes appended, so the two files differ), signature.
        const QString chave = central.filePath("publicador.chave");
        const QByteArray publica = gerarChaves(chave);
        const QByteArray novo = antigo + QByteArray("\nversão 1.0.0.1\n");
        const QString arquivo = central.filePath("ftp/atualizacao/BrimoPosto.rar");
        criarArquivoAtualizacao(arquivo, {{"BrimoPosto", novo}});
        assinar(chave, arquivo, "1.0.0.1");

        // The installer: every server setting through brimo-dados.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRIMO_REST_SENHA", senha);
        env.insert("BRIMO_ATUALIZACAO_SENHA", senha);
        executarFerramenta("brimo-dados",
                           {"--pasta", pasta.path(), "--rest-servidor", "127.0.0.1", "--rest-porta",
                            QString::number(rest.porta), "--rest-usuario", usuario, "--banco-servidor",
                            "sqlite:posto.db", "--banco-porta", "0", "--banco-nome", "BRIMO", "--banco-usuario", "sa",
                            "--atualizacao-servidor", "127.0.0.1", "--atualizacao-porta", QString::number(rest.porta),
                            "--atualizacao-usuario", usuario, "--atualizacao-chave", QString::fromLatin1(publica)},
                           env);

        // Output into files: the restarted program inherits them and outlives the old one.
        const QString log = central.filePath("saida.txt");
        QProcess velho;
        velho.setProcessEnvironment(ambiente());
        velho.setStandardOutputFile(log);
        velho.setStandardErrorFile(central.filePath("erros.txt"));
        velho.start(exe, {"--pasta", pasta.path(), "--atualizar"});
        const bool terminou = velho.waitForFinished(60000);
        const QString saida = QString::fromUtf8(lerArquivo(log));
        QVERIFY2(terminou, qPrintable(saida));
        QVERIFY2(velho.exitCode() == 0, qPrintable(saida));
        QVERIFY2(saida.contains("Atualização concluída com sucesso. A aplicação será reiniciada."), qPrintable(saida));
        QVERIFY(!saida.contains(senha) && !saida.contains(senhaFtp));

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
        QCOMPARE(QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget(), exe);
        struct stat rodando {};
        QCOMPARE(::stat(QFile::encodeName(QString("/proc/%1/exe").arg(pid)).constData(), &rodando), 0);
        QCOMPARE(quint64(rodando.st_ino), inode(exe));
        const QStringList args = linhaDeComando(pid);
        QVERIFY2(args.contains("--pasta") && args.value(args.indexOf("--pasta") + 1) == pasta.path()
                     && args.count("--reinicio") == 1,
                 qPrintable(args.join(' ')));
        QCOMPARE(lerArquivo(exe), novo);
        QCOMPARE(lerArquivo(programa.filePath("BrimoPosto_Backup")), antigo);
        QVERIFY(terminar(pid));
        pid = 0;

        // The station records the central version text exactly.
        sqlite3* s = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(pasta.filePath("posto.db")).constData(), &s), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s, "select VERSAO from VERSOES where APP = 'BrimoPosto'", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), QString("1.0.0.1"));
        sqlite3_finalize(st);
        sqlite3_close(s);
    }
};

QTEST_MAIN(TstReinicio)
#include "tst_reinicio.moc"
