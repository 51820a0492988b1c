// The INI files over real files: the code page, integers, one read per load, and a
// file that cannot be read.
#include "base/ArquivoIni.h"
#include "base/CodigoPagina.h"
#include "base/Erro.h"
#include "tests/suporte/ArquivoIlegivel.h"

#include <QTemporaryDir>
#include <QtTest>

// Each slot writes its own INI file under the temporary folder pasta, which is removed with the
// object, so no two slots or data rows share a file.
class TstArquivoIni : public QObject {
    Q_OBJECT
    QTemporaryDir pasta;

    // Writes conteudo byte for byte to a new file and returns its path. The static counter makes
    // the names teste1.ini, teste2.ini and so on unique across every slot and data row. A failed
    // open or a short write stops the whole run with qFatal, rather than letting a test go on
    // against an empty file.
    QString arquivo(const QByteArray& conteudo)
    {
        static int n = 0;
        const QString caminho = pasta.filePath(QStringLiteral("teste%1.ini").arg(++n));
        QFile f(caminho);
        if (!f.open(QIODevice::WriteOnly) || f.write(conteudo) != conteudo.size())
            qFatal("não gravou %s", qPrintable(caminho));
        return caminho;
    }
    // A file that is missing or cannot be read comes back as an empty array, so the comparisons
    // after it fail instead of throwing.
    static QByteArray ler(const QString& caminho)
    {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void paginaDeCodigoIdaEVolta()
    {
        QByteArray todos;
        // Every byte value from 0 to 255 must survive decoding and then encoding, including the
        // values the page leaves unassigned.
        for (int b = 0; b < 256; ++b)
            todos += char(b);
        QCOMPARE(CodigoPagina::codificar(CodigoPagina::decodificar(todos)), todos);
        QCOMPARE(CodigoPagina::decodificar("\x80\xE7"), QStringLiteral("€ç"));
        // A character with no byte on the page, here the arrow, is expected to encode as '?'.
        QCOMPARE(CodigoPagina::codificar(QStringLiteral("€ç→")), QByteArray("\x80\xE7?"));
    }

    // Another program's key with the five bytes the page leaves unassigned survives a
    // rewrite of a key of ours.
    void regravarPreservaBytesAlheios()
    {
        const QByteArray alheia("[OUTRO]\r\nNOME=a\x81\x8D\x8F\x90\x9Dz\xE7\r\n[POSTO]\r\nIP=1\r\n");
        const QString caminho = arquivo(alheia);
        // The temporary object is gone at the end of this statement and the file is read right
        // after, so the write must be on disk by then.
        ArquivoIni(caminho).gravarTexto(QStringLiteral("POSTO"), QStringLiteral("IP"), QStringLiteral("2"));
        // Only the value of IP may change; the CRLF endings, the section order and the bytes of
        // NOME must come back unchanged.
        QByteArray esperado = alheia;
        esperado.replace("IP=1", "IP=2");
        QCOMPARE(ler(caminho), esperado);
    }

    // 99 is the default handed to lerInteiro, so the rows expecting 99 are the texts that must be
    // refused: a lone "$", "$1G", "1,5", "abc" and the empty string. Among the accepted forms, a
    // minus sign may come before "$", so "-$10" gives -16.
    void inteiro_data()
    {
        QTest::addColumn<QByteArray>("valor");
        QTest::addColumn<int>("esperado");
        QTest::newRow("decimal") << QByteArray("16") << 16;
        QTest::newRow("$ hexadecimal") << QByteArray("$10") << 16;
        QTest::newRow("$ minúsculas") << QByteArray("$ff") << 255;
        QTest::newRow("0x hexadecimal") << QByteArray("0x1A") << 26;
        QTest::newRow("negativo") << QByteArray("-7") << -7;
        QTest::newRow("negativo $") << QByteArray("-$10") << -16;
        QTest::newRow("brancos em volta") << QByteArray("  12  ") << 12;
        QTest::newRow("$ sem dígitos") << QByteArray("$") << 99;
        QTest::newRow("$ com letra") << QByteArray("$1G") << 99;
        QTest::newRow("decimal com vírgula") << QByteArray("1,5") << 99;
        QTest::newRow("texto") << QByteArray("abc") << 99;
        QTest::newRow("vazio") << QByteArray("") << 99;
    }
    void inteiro()
    {
        QFETCH(QByteArray, valor);
        QFETCH(int, esperado);
        const ArquivoIni ini(arquivo("[POSTO]\r\nDECIMAL=" + valor + "\r\n"));
        QCOMPARE(ini.lerInteiro(QStringLiteral("POSTO"), QStringLiteral("DECIMAL"), 99), esperado);
    }

    // One read per load: what was read stays while the object lives; the next load
    // sees the file as it is now.
    void umaLeituraPorCarga()
    {
        const QString caminho = arquivo("[DADOS]\r\nA=1\r\nB=2\r\n");
        const ArquivoIni carga(caminho);
        // carga has read the file by this point, and the rewrite below must not reach it.
        QCOMPARE(carga.lerTexto(QStringLiteral("DADOS"), QStringLiteral("A")), QStringLiteral("1"));
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[DADOS]\r\nA=3\r\nB=4\r\n");
        f.close();
        // The result is still 2, not 4, because B comes from the content held since the first
        // read.
        QCOMPARE(carga.lerTexto(QStringLiteral("DADOS"), QStringLiteral("B")), QStringLiteral("2"));
        // A new object loads the file again and sees the rewritten value.
        QCOMPARE(ArquivoIni(caminho).lerTexto(QStringLiteral("DADOS"), QStringLiteral("B")), QStringLiteral("4"));
    }

    // A file that exists but cannot be read reads as the defaults, says why, and is
    // never replaced by a file holding only the key written.
    void arquivoIlegivelNaoEhSubstituido()
    {
        const QByteArray conteudo("[DADOS]\r\nSERVIDOR=0A1B2C\r\n[POSTO]\r\nIP=1\r\n");
        const QString caminho = arquivo(conteudo);
        {
            // While ilegivel lives, the file exists but cannot be read; the block ends before the
            // file's content is checked.
            ArquivoIlegivel ilegivel(caminho);
            ArquivoIni ini(caminho);
            // The default "padrão" comes back instead of the stored "1".
            QCOMPARE(ini.lerTexto(QStringLiteral("POSTO"), QStringLiteral("IP"), QStringLiteral("padrão")),
                     QStringLiteral("padrão"));
            QVERIFY(!ini.erroLeitura().isEmpty());
            try {
                // Writing after a failed read must throw Erro with the path in its message;
                // reaching QFAIL means the write went ahead.
                ini.gravarTexto(QStringLiteral("POSTO"), QStringLiteral("IP"), QStringLiteral("2"));
                QFAIL("gravou sobre um arquivo que não pôde ler");
            } catch (const Erro& e) {
                QVERIFY2(e.mensagem().contains(caminho), qPrintable(e.mensagem()));
            }
        }
        // The original bytes must still be there, untouched.
        QCOMPARE(ler(caminho), conteudo);
        // No file with ".ini." in its name may be left beside the INI files.
        QCOMPARE(QDir(pasta.path()).entryList({QStringLiteral("*.ini*")}, QDir::Files).filter(QStringLiteral(".ini.")),
                 QStringList());
    }

    void arquivoAusenteEhCriado()
    {
        const QString caminho = pasta.filePath(QStringLiteral("novo.ini"));
        ArquivoIni ini(caminho);
        // A file that does not exist does not count as a read error.
        QVERIFY(ini.erroLeitura().isEmpty());
        ini.gravarInteiro(QStringLiteral("POSTO"), QStringLiteral("DECIMAL"), 3);
        // The first write creates the file holding just the section and the key, with CRLF
        // endings.
        QCOMPARE(ler(caminho), QByteArray("[POSTO]\r\nDECIMAL=3\r\n"));
        // The same object returns the value it wrote, without loading the file again.
        QCOMPARE(ini.lerInteiro(QStringLiteral("POSTO"), QStringLiteral("DECIMAL"), 0), 3);
    }
};

// Builds main with a non-GUI application object; the moc include supplies the Q_OBJECT code for a
// class declared in a .cpp file.
QTEST_GUILESS_MAIN(TstArquivoIni)
#include "tst_arquivoini.moc"
