// Deciphering refuses what is not hexadecimal where a pair is read.
#include "base/Crypt.h"
#include "base/Erro.h"

#include <QtTest>

class TstCifra : public QObject {
    Q_OBJECT
private slots:
    void decifrar_data()
    {
        QTest::addColumn<QString>("cifra");
        QTest::addColumn<bool>("valida");
        // This is the baseline cipher of "ab"; each invalid row changes one or two of its
        // positions.
        const QString ok = Cifra::CryptComDeslocamento(QStringLiteral("ab"), 0x12);  // 6 digits
        QTest::newRow("válida") << ok << true;
        // A seventh digit lies outside any pair, so it is never read and the cipher stays valid.
        QTest::newRow("último ímpar nunca lido") << ok + QStringLiteral("Z") << true;
        // left(2) followed by mid(3) puts a blank at index 2, the first digit of the second pair;
        // the next rows put a blank in the first pair and at index 3.
        QTest::newRow("branco dentro do par") << ok.left(2) + QStringLiteral(" ") + ok.mid(3) << false;
        QTest::newRow("branco no primeiro par") << QStringLiteral(" ") + ok.mid(1) << false;
        QTest::newRow("branco no fim do par") << ok.left(3) + QStringLiteral(" ") + ok.mid(4) << false;
        QTest::newRow("sinal") << ok.left(2) + QStringLiteral("-1") + ok.mid(4) << false;
        QTest::newRow("letra") << ok.left(2) + QStringLiteral("0G") + ok.mid(4) << false;
        QTest::newRow("curta") << QStringLiteral("1") << false;
    }
    void decifrar()
    {
        QFETCH(QString, cifra);
        QFETCH(bool, valida);
        // Valid ciphers must decode to "ab"; invalid ones must throw Erro rather than return a
        // string.
        if (valida)
            QCOMPARE(Cifra::Crypt(QStringLiteral("D"), cifra), QStringLiteral("ab"));
        else
            QVERIFY_THROWS_EXCEPTION(Erro, Cifra::Crypt(QStringLiteral("D"), cifra));
    }
};

QTEST_GUILESS_MAIN(TstCifra)
#include "tst_cifra.moc"
