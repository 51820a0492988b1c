// A station database file that was emptied or damaged: the real program names the
// cause in LogAutomacao.txt, not only on its screen.
#include <QJsonArray>

#include "tests/suporte/ProgramaPosto.h"

class TstBancoInutilizavel : public QObject {
    Q_OBJECT

private slots:
    void causaNoLog_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QString>("causa");
        // An empty file yields "no such table", and 8192 bytes of 'x' yield "file is not a
        // database".
        QTest::newRow("esvaziado") << QByteArray() << "no such table";
        QTest::newRow("danificado") << QByteArray(8192, 'x') << "file is not a database";
    }
    void causaNoLog()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(QString, causa);
        ProgramaPosto p;
        {
            QFile banco(p.posto.pasta.filePath(QStringLiteral("posto.db")));
            QVERIFY(banco.open(QIODevice::WriteOnly | QIODevice::Truncate));
            banco.write(conteudo);
        }
        // Removing the write-ahead log leaves only the written bytes as the database's content.
        QFile::remove(p.posto.pasta.filePath(QStringLiteral("posto.db-wal")));
        p.iniciar(0, {{"abastecimentos", QJsonArray{}}});
        const QString log = p.posto.pasta.filePath(QStringLiteral("LogAutomacao.txt"));
        // Polls the log for up to 30 seconds, printing the program's output if the cause never
        // appears.
        QTRY_VERIFY2_WITH_TIMEOUT(!linhasDoLog(log).filter(causa).isEmpty(), qPrintable(p.saida()), 30000);
    }
};

QTEST_MAIN(TstBancoInutilizavel)
#include "tst_bancoinutilizavel.moc"
