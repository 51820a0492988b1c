// The free room asked before a download: from Qt's view of the mounts, from the system's
// own call where Qt finds no mount for the folder (a chroot), and a refusal when neither
// answers.
#include "base/Erro.h"
#include "update/EspacoLivre.h"

#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

class TstEspacoLivre : public QObject {
    Q_OBJECT
    QTemporaryDir pasta;

    static QString recusa(const QString& dir, qint64 tamanho)
    {
        try {
            EspacoLivre::exigir(dir, tamanho);
        } catch (const Erro& e) {
            return e.mensagem();
        }
        return {};
    }

private slots:
    void exigir_data()
    {
        QTest::addColumn<QString>("subpasta");
        QTest::addColumn<qint64>("tamanho");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("cabe") << QString() << qint64(1024) << QString();
        QTest::newRow("não cabe") << QString() << (qint64(1) << 60) << "bytes livres";
        QTest::newRow("pasta que não existe") << "nao/existe" << qint64(1024) << "Não foi possível saber o espaço livre";
    }
    void exigir()
    {
        QFETCH(QString, subpasta);
        QFETCH(qint64, tamanho);
        QFETCH(QString, motivo);
        const QString r = recusa(pasta.filePath(subpasta), tamanho);
        if (motivo.isEmpty())
            QVERIFY2(r.isEmpty(), qPrintable(r));
        else
            QVERIFY2(r.contains(motivo), qPrintable(r));
    }

    // Run again by itself in a chroot whose root is no mount point (as a folder made by
    // debootstrap is): Qt finds no mount holding the folder, the system's call answers.
    void emChroot()
    {
        if (qEnvironmentVariableIsSet("BRIMO_EM_CHROOT")) {
            QVERIFY(!QStorageInfo(pasta.path()).isValid());
            const std::optional<qint64> livre = EspacoLivre::daPasta(pasta.path());
            QVERIFY(livre && *livre > 0);
            QVERIFY(recusa(pasta.path(), 1024).isEmpty());
            QVERIFY(recusa(pasta.path(), qint64(1) << 60).contains("bytes livres"));
            return;
        }
        QTemporaryDir raiz;
        const QFileInfo programa(QCoreApplication::applicationFilePath());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRIMO_EM_CHROOT", "1");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("unshare", {"-r", "-m", "sh", "-c", R"(set -e; cd "$0"
            mkdir usr proc tmp prova; ln -s usr/lib lib; ln -s usr/lib64 lib64; ln -s usr/bin bin
            mount --rbind /usr usr; mount --rbind /proc proc; mount --bind "$1" prova
            exec chroot . "/prova/$2" emChroot)",
                            raiz.path(), programa.absolutePath(), programa.fileName()});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAll().constData());
    }
};

QTEST_GUILESS_MAIN(TstEspacoLivre)
#include "tst_espacolivre.moc"
