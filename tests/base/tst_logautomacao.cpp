// LogAutomacao.txt: new lines in the platform's encoding (UTF-8 here), a file that
// older versions wrote in Windows-1252 still read right, line by line, and the rotation
// by size read back across its generations.
#include "base/ArquivoIni.h"
#include "base/LogAutomacao.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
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

    // Numbered lines appended past the limit: no file passes it, the oldest generations
    // beyond the kept ones are gone, and linhas() gives the kept lines in order, the
    // newest last, in the format of every line.
    void rotacao_data()
    {
        QTest::addColumn<QStringList>("ajustes");
        QTest::addColumn<int>("linhas");
        QTest::addColumn<qint64>("limite");
        QTest::addColumn<int>("antigos");
        QTest::newRow("padrão: 1024 KB, 4 antigos") << QStringList() << 100 << qint64(1024 * 1024) << 0;
        QTest::newRow("1 KB, 2 antigos") << QStringList{"TAMANHO_MAXIMO_KB=1", "ARQUIVOS_ANTIGOS=2"} << 100
                                         << qint64(1024) << 2;
        QTest::newRow("1 KB, nenhum antigo") << QStringList{"TAMANHO_MAXIMO_KB=1", "ARQUIVOS_ANTIGOS=0"} << 100
                                             << qint64(1024) << 0;
        QTest::newRow("inválidos valem o padrão") << QStringList{"TAMANHO_MAXIMO_KB=0", "ARQUIVOS_ANTIGOS=-1"} << 100
                                                  << qint64(1024 * 1024) << 0;
    }
    void rotacao()
    {
        QFETCH(QStringList, ajustes);
        QFETCH(int, linhas);
        QFETCH(qint64, limite);
        QFETCH(int, antigos);
        QTemporaryDir dir;
        const QDir d(dir.path());
        for (const QString& a : ajustes)
            ArquivoIni(d.filePath("ConfigGeral.ini")).gravarTexto("LOG", a.section('=', 0, 0), a.section('=', 1));
        const QString arquivo = d.filePath("LogAutomacao.txt");
        for (int i = 1; i <= linhas; ++i)
            LogAutomacao::adicionarEm(arquivo, QStringLiteral("-Erro número %1 de um teste de rotação").arg(i, 4, 10, QChar('0')));

        const QStringList arquivos = d.entryList({"LogAutomacao*.txt"}, QDir::Files, QDir::Name);
        QCOMPARE(arquivos.size(), 1 + antigos);
        for (int n = 1; n <= antigos; ++n)
            QVERIFY2(arquivos.contains(QStringLiteral("LogAutomacao.%1.txt").arg(n)), qPrintable(arquivos.join(' ')));
        for (const QString& a : arquivos)
            QVERIFY2(QFileInfo(d.filePath(a)).size() <= limite, qPrintable(a));

        const QStringList lidas = LogAutomacao::linhas(arquivo);
        QVERIFY(!lidas.isEmpty());
        const int primeira = linhas - int(lidas.size()) + 1;
        for (int i = 0; i < lidas.size(); ++i) {
            static const QRegularExpression formato(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d-Erro número (\\d{4}) "));
            const auto m = formato.match(lidas[i]);
            QVERIFY2(m.hasMatch(), qPrintable(lidas[i]));
            QCOMPARE(m.captured(1).toInt(), primeira + i);
        }
        if (limite < 1024 * 1024)
            QVERIFY(primeira > 1);   // rotated: the first lines are gone
        else
            QCOMPARE(primeira, 1);
    }

    // A full disk: the line goes to the error output, and the file, once it takes lines
    // again, says how many it missed before the next one.
    void discoCheio()
    {
        const QString arquivo = pasta.filePath(QStringLiteral("cheio.txt"));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), arquivo));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cheio.txt não gravado \\(No space left on device\\): .*-Primeira$")));
        QVERIFY(!LogAutomacao::adicionarEm(arquivo, QStringLiteral("-Primeira")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-Segunda$")));
        QVERIFY(!LogAutomacao::adicionarEm(arquivo, QStringLiteral("-Segunda")));

        QVERIFY(QFile::remove(arquivo));
        QVERIFY(LogAutomacao::adicionarEm(arquivo, QStringLiteral("-Terceira")));
        QVERIFY(LogAutomacao::adicionarEm(arquivo, QStringLiteral("-Quarta")));
        QStringList linhas = LogAutomacao::linhas(arquivo);
        for (QString& l : linhas)
            l = l.mid(19);
        QCOMPARE(linhas, (QStringList{QStringLiteral(" - 2 linha(s) deste log não gravada(s) por falha na escrita do "
                                                     "arquivo; estão na saída de erros do programa"),
                                      QStringLiteral("-Terceira"), QStringLiteral("-Quarta")}));
    }
};

QTEST_GUILESS_MAIN(TstLogAutomacao)
#include "tst_logautomacao.moc"
