// LogAutomacao.txt: new lines in the platform's encoding (UTF-8 here), and a file that
// older versions wrote in Windows-1252 still read right, line by line.
#include "base/LogAutomacao.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TstLogAutomacao : public QObject {
    Q_OBJECT
    QTemporaryDir pasta;

private slots:
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("existente");
        QTest::addColumn<QStringList>("antigas");
        QTest::newRow("sem arquivo") << QByteArray() << QStringList();
        QTest::newRow("linhas em Windows-1252")
            << QByteArray("01/02/2024 10:00:00-Conex\xe3o perdida\r\n02/02/2024 11:00:00 - Pre\xe7o \x80 5,899\r\n")
            << QStringList{QStringLiteral("01/02/2024 10:00:00-Conexão perdida"),
                           QStringLiteral("02/02/2024 11:00:00 - Preço € 5,899")};
        QTest::newRow("última sem quebra") << QByteArray("01/02/2024 10:00:00-A\xe7\xe3o")
                                           << QStringList{QStringLiteral("01/02/2024 10:00:00-Ação")};
    }
    void encodings()
    {
        QFETCH(QByteArray, existente);
        QFETCH(QStringList, antigas);
        const QString arquivo = pasta.filePath(QString::fromLatin1(QTest::currentDataTag()));
        if (!existente.isEmpty()) {
            QFile f(arquivo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(existente);
        }
        const QString texto = QStringLiteral("-Conexão com o concentrador não respondeu: ação €");
        LogAutomacao::adicionarEm(arquivo, texto);

        const QStringList linhas = LogAutomacao::linhas(arquivo);
        QCOMPARE(linhas.size(), antigas.size() + 1);
        QCOMPARE(linhas.mid(0, antigas.size()), antigas);
        QCOMPARE(linhas.last().mid(19), texto);
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().endsWith(texto.toLocal8Bit() + "\r\n"));
    }
};

QTEST_GUILESS_MAIN(TstLogAutomacao)
#include "tst_logautomacao.moc"
