#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

// The real executable, without a display, with its own guard file and station folder.
class TstInstancia : public QObject {
    Q_OBJECT
    QTemporaryDir pasta;
    QTemporaryDir guardas;
    QString guarda;

    void iniciar(QProcess& p)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("BRIMO_GUARDA", guarda);
        p.setProcessEnvironment(env);
        p.start(BRIMO_BIN_DIR "/BrimoPosto", {"--pasta", pasta.path()});
        QVERIFY(p.waitForStarted());
    }
    // True while some process holds the guard. Read from /proc/locks: probing with a
    // lock of our own could make a starting instance believe it is the second one.
    bool guardaTomada()
    {
        struct stat st {};
        if (::stat(QFile::encodeName(guarda).constData(), &st) != 0)
            return false;
        QFile locks("/proc/locks");
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        const QString inode = QString(":%1 ").arg(quint64(st.st_ino));
        for (const QByteArray& linha : locks.readAll().split('\n'))
            if (linha.contains("FLOCK") && QString::fromLatin1(linha).contains(inode))
                return true;
        return false;
    }

private slots:
    void init()
    {
        static int n = 0;
        guarda = guardas.filePath(QString("guarda%1.lock").arg(++n));
    }

    void segundaInstancia()
    {
        QProcess primeira;
        iniciar(primeira);
        QTRY_VERIFY_WITH_TIMEOUT(guardaTomada(), 20000);

        QProcess segunda;
        iniciar(segunda);
        QVERIFY(segunda.waitForFinished(20000));
        QCOMPARE(segunda.exitCode(), 1);
        QVERIFY(QString::fromUtf8(segunda.readAllStandardOutput()).contains("Aplicação já está aberta"));
        QCOMPARE(primeira.state(), QProcess::Running);
        // Neither touched the station folder.
        QCOMPARE(QDir(pasta.path()).entryList(QDir::Files), QStringList{});

        // SIGTERM ends the first one cleanly, without a question.
        primeira.terminate();
        QVERIFY(primeira.waitForFinished(20000));
        QCOMPARE(primeira.exitStatus(), QProcess::NormalExit);
        QCOMPARE(primeira.exitCode(), 0);
        QVERIFY(!guardaTomada());
    }

    // A guard file that cannot be opened is no other instance: the program says what
    // is wrong and ends without starting.
    void guardaQueNaoAbre()
    {
        guarda = guardas.filePath(QStringLiteral("pasta-que-nao-existe/guarda.lock"));
        QProcess p;
        iniciar(p);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        const QString saida = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(!saida.contains("Aplicação já está aberta"), qPrintable(saida));
        QVERIFY2(saida.contains(guarda) && saida.contains("Não foi possível abrir"), qPrintable(saida));
        QCOMPARE(QDir(pasta.path()).entryList(QDir::Files), QStringList{});
    }

    void guardaDeInstanciaQueCaiu()
    {
        QProcess caiu;
        iniciar(caiu);
        QTRY_VERIFY_WITH_TIMEOUT(guardaTomada(), 20000);
        caiu.kill();
        QVERIFY(caiu.waitForFinished(20000));

        QProcess nova;
        iniciar(nova);
        QTRY_VERIFY_WITH_TIMEOUT(guardaTomada(), 20000);
        QCOMPARE(nova.state(), QProcess::Running);
        ::kill(pid_t(nova.processId()), SIGINT);
        QVERIFY(nova.waitForFinished(20000));
        QCOMPARE(nova.exitStatus(), QProcess::NormalExit);
        QCOMPARE(nova.exitCode(), 0);
    }
};

QTEST_MAIN(TstInstancia)
#include "tst_instancia.moc"
