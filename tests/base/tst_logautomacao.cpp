// LogAutomacao.txt: new lines in the platform's encoding (UTF-8 here), and a file that
// older versions wrote in Windows-1252 still read right, line by line.
#include "base/LogAutomacao.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TstLogAutomacao : public QObject {
    Q_OBJECT
    QTemporaryDir pasta;

private slots:
    // The rows cover no file at all, two old CRLF lines in Windows-1252, and an old last line with
    // no line break.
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
        // The data tag names the file, so each row writes its own file in the shared folder.
        const QString arquivo = pasta.filePath(QString::fromLatin1(QTest::currentDataTag()));
        // The empty row writes nothing, so the "sem arquivo" case starts with no file.
        if (!existente.isEmpty()) {
            QFile f(arquivo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(existente);
        }
        const QString texto = QStringLiteral("-Conexão com o concentrador não respondeu: ação €");
        LogAutomacao::adicionarEm(arquivo, texto);

        const QStringList linhas = LogAutomacao::linhas(arquivo);
        // Exactly one line must be added, and the old lines must decode to the expected text.
        QCOMPARE(linhas.size(), antigas.size() + 1);
        QCOMPARE(linhas.mid(0, antigas.size()), antigas);
        // The first 19 characters are the stamp in "dd/MM/yyyy hh:mm:ss" form, as in "01/02/2024
        // 10:00:00". The text follows it directly, since it brings its own "-".
        QCOMPARE(linhas.last().mid(19), texto);
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // On disk the new line is in the local 8-bit encoding and ends in CRLF, even when the old
        // lines use another encoding.
        QVERIFY(f.readAll().endsWith(texto.toLocal8Bit() + "\r\n"));
    }

    // A full disk: the line goes to the error output, and the file, once it takes lines
    // again, says how many it missed before the next one.
    void discoCheio()
    {
        const QString arquivo = pasta.filePath(QStringLiteral("cheio.txt"));
        // A link to /dev/full makes every write fail with "No space left on device".
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), arquivo));
        // The warning must name the file and the system error, and end with the line that was
        // lost.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cheio.txt não gravado \\(No space left on device\\): .*-Primeira$")));
        QVERIFY(!LogAutomacao::adicionarEm(arquivo, QStringLiteral("-Primeira")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-Segunda$")));
        QVERIFY(!LogAutomacao::adicionarEm(arquivo, QStringLiteral("-Segunda")));

        // Removing the link lets the next write create a regular file.
        QVERIFY(QFile::remove(arquivo));
        QVERIFY(LogAutomacao::adicionarEm(arquivo, QStringLiteral("-Terceira")));
        QVERIFY(LogAutomacao::adicionarEm(arquivo, QStringLiteral("-Quarta")));
        QStringList linhas = LogAutomacao::linhas(arquivo);
        for (QString& l : linhas)
            l = l.mid(19);
        // A single notice counting the two lost lines must come before the first line that is
        // written.
        QCOMPARE(linhas, (QStringList{QStringLiteral(" - 2 linha(s) deste log não gravada(s) por falha na escrita do "
                                                     "arquivo; estão na saída de erros do programa"),
                                      QStringLiteral("-Terceira"), QStringLiteral("-Quarta")}));
    }
};

QTEST_GUILESS_MAIN(TstLogAutomacao)
#include "tst_logautomacao.moc"
