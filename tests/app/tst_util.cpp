/*
 * Unit tests for the TUtil helpers: the hex cipher, padding, digit-only key filtering, accent
 * replacement, capitalisation, clearing form fields, bitmap base64 and the machine name. The
 * cipher writes hex pairs, two uppercase hex digits each. The first pair is the start offset, and
 * each later pair is (character code + previous value) % 255 XOR the next key character; the
 * previous value is the last output value, or the offset for the first character. For "AB" with
 * offset 16: 0x10, then (65+16)^57 = 104 = 0x68, then (66+104)^89 = 243 = 0xF3, which gives
 * "1068F3". Crypt("D") reverses this.
 */
#include "app/MyUtil.h"
#include "base/ArquivoIni.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"

#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Compared with the build's key, so the hand-worked vectors run only when the two are the same.
const QString chavePadrao = QStringLiteral(
    "9YHX5NX8DNWYFS4NW3YR2XV1PY6SJU7N9U9SMY1H3AEPIXSZOW852AQ23GK2QN4TQRA5J0DW87DV7KLEU54YNIR08C4S9");

int par(const QString& cifra, int i)  // i-th pair (0 = the start offset)
{
    // Pair 0 is the offset, and pair k holds the k-th character's value, counting from 1.
    return cifra.mid(2 * i, 2).toInt(nullptr, 16);
}
}

class TstUtil : public QObject {
    Q_OBJECT
private slots:
    // Worked by hand from the cipher's steps with the development key ('9' = 57, 'Y' = 89).
    void cryptVetores_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("deslocamento");
        QTest::addColumn<QString>("cifra");
        QTest::newRow("A") << "A" << 0 << "0078";                  // (65+0)%255 ^ 57 = 120
        QTest::newRow("AB") << "AB" << 16 << "1068F3";             // 81^57 = 104; (66+104)^89 = 243
        QTest::newRow("modulo 255") << QString(QChar(255)) << 255 << "FF39";  // (255+255)%255 = 0; 0^57
        QTest::newRow("vazio") << "" << 7 << "07";
    }
    void cryptVetores()
    {
        if (QStringLiteral(BRIMO_CHAVE_CRYPT) != chavePadrao)
            QSKIP("vectors hold for the development key only");
        QFETCH(QString, texto);
        QFETCH(int, deslocamento);
        QFETCH(QString, cifra);
        QCOMPARE(TUtil::CryptComDeslocamento(texto, deslocamento), cifra);
        if (!texto.isEmpty())
            QCOMPARE(TUtil::Crypt("D", cifra), texto);
    }

    // Covers codes 1 to 255 for all 256 start offsets, both one code at a time and as a single
    // text. A 255-character text enciphers to 2 + 2 × 255 = 512 uppercase hex digits.
    void cryptIdaEVolta()
    {
        QString todos;
        for (int c = 1; c <= 255; ++c)
            todos += QChar(c);
        // Every code after every start offset, and the whole range as one text.
        for (int d = 0; d < 256; ++d) {
            QCOMPARE(TUtil::Crypt("D", TUtil::CryptComDeslocamento(todos, d)), todos);
            for (int c = 1; c <= 255; ++c) {
                const QString um(QChar{c});
                QCOMPARE(TUtil::Crypt("D", TUtil::CryptComDeslocamento(um, d)), um);
            }
        }
        const QString c1 = TUtil::Crypt("C", todos);
        QCOMPARE(c1.size(), 2 + 2 * todos.size());
        QVERIFY(QRegularExpression("^[0-9A-F]+$").match(c1).hasMatch());
        QCOMPARE(TUtil::Crypt("D", c1), todos);
    }

    // The key has 93 characters, so the 94th character wraps back to key[0]. Its pair is computed
    // from pair 93, the value before it.
    void cryptChaveVolta()
    {
        const QString chave = QStringLiteral(BRIMO_CHAVE_CRYPT);
        QCOMPARE(chave.size(), 93);
        const QString texto(94, QChar('x'));
        const QString cifra = TUtil::CryptComDeslocamento(texto, 0);
        // The 94th character uses the key's first character again.
        const int v93 = par(cifra, 93);
        QCOMPARE(par(cifra, 94), ((int('x') + v93) % 255) ^ chave[0].unicode());
    }

    // Only the uppercase actions "C" and "D" act. Empty input or any other action, lowercase
    // included, gives an empty string.
    void cryptOutrasAcoes_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<QString>("src");
        QTest::newRow("C vazio") << "C" << "";
        QTest::newRow("D vazio") << "D" << "";
        QTest::newRow("x") << "x" << "abc";
        QTest::newRow("c minúsculo") << "c" << "abc";
        QTest::newRow("d minúsculo") << "d" << "0078";
    }
    void cryptOutrasAcoes()
    {
        QFETCH(QString, acao);
        QFETCH(QString, src);
        QCOMPARE(TUtil::Crypt(acao, src), QString());
    }

    // A non-hex digit ("G") or an odd number of digits ("1") raises Erro instead of giving a
    // partial result.
    void cryptTextoInvalido()
    {
        QVERIFY_THROWS_EXCEPTION(Erro, TUtil::Crypt("D", "0G12"));
        QVERIFY_THROWS_EXCEPTION(Erro, TUtil::Crypt("D", "1"));
    }

    // Padding fills up to the width on one side. Text already longer than the width comes back
    // whole, not cut.
    void ajusta()
    {
        QCOMPARE(TUtil::AjustaEsquerda("a0b2c3d4e5", 16, '0'), QStringLiteral("000000a0b2c3d4e5"));
        QCOMPARE(TUtil::AjustaEsquerda("a0b2c3d4e5", 5, '0'), QStringLiteral("a0b2c3d4e5"));
        QCOMPARE(TUtil::AjustaDireita("12", 5, ' '), QStringLiteral("12   "));
        QCOMPARE(TUtil::AjustaDireita("123456", 5, ' '), QStringLiteral("123456"));
    }

    void apenasNumeros_data()
    {
        QTest::addColumn<QChar>("tecla");
        QTest::addColumn<bool>("passa");
        QTest::newRow("7") << QChar('7') << true;
        QTest::newRow("0") << QChar('0') << true;
        QTest::newRow("backspace") << QChar(8) << true;
        QTest::newRow("a") << QChar('a') << false;
        QTest::newRow("-") << QChar('-') << false;
        QTest::newRow("enter") << QChar(13) << false;
    }
    // Passing a key leaves it as it is, and rejecting one sets it to QChar(0). Backspace (8)
    // passes but Enter (13) does not. The sender is passed as null here.
    void apenasNumeros()
    {
        QFETCH(QChar, tecla);
        QFETCH(bool, passa);
        QChar k = tecla;
        TUtil::ApenasNumeros(nullptr, k);
        QCOMPARE(k, passa ? tecla : QChar(0));
    }

    // Without the second flag, only the accented letters in the table are replaced; ê, Ê, î, û and
    // ë stay as they are. With it, symbols such as $ , ( ) and characters such as ß and ½ are
    // removed, while letters, digits, spaces and . - / ' stay.
    void trocaCaracterEspecial()
    {
        QCOMPARE(TUtil::TrocaCaracterEspecial("Ação Única Pêra", false), QStringLiteral("Acao Unica Pêra"));
        QCOMPARE(TUtil::TrocaCaracterEspecial("R$ 10,00 (à vista)", true), QStringLiteral("R 1000 a vista"));
        QCOMPARE(TUtil::TrocaCaracterEspecial("áàãâäÁÀÃÂÄéèÉÈíìÍÌóòöõôÓÒÖÕÔúùüÚÙÜçÇñÑêÊîûë", false),
                 QStringLiteral("aaaaaAAAAAeeEEiiIIoooooOOOOOuuuUUUcCnNêÊîûë"));
        QCOMPARE(TUtil::TrocaCaracterEspecial("a.b-c/d'e 1ß½", true), QStringLiteral("a.b-c/d'e 1"));
    }

    void primeiraUp()
    {
        // Each word is lowercased and capitalised, except linking words such as "da", "dos" and
        // "e", which stay lowercase. An accented first letter stays accented.
        QCOMPARE(TUtil::PrimeiraUp("MARIA DA SILVA E SOUZA"), QStringLiteral("Maria da Silva e Souza"));
        QCOMPARE(TUtil::PrimeiraUp("eduardo dantas"), QStringLiteral("Eduardo Dantas"));
        QCOMPARE(TUtil::PrimeiraUp("ÁLVARO DOS ANJOS"), QStringLiteral("Álvaro dos Anjos"));
    }

    // Fields inside a nested panel are cleared too, not only the form's direct children.
    void limparCampos()
    {
        QWidget form;
        auto* painel = new QWidget(&form);
        auto* e = new QLineEdit("abc", painel);
        auto* m = new QPlainTextEdit("linha", &form);
        TUtil::LimparCampos(&form);
        QVERIFY(e->text().isEmpty());
        QVERIFY(m->toPlainText().isEmpty());
    }

    void base64()
    {
        // White 40x30 image with a red block, so a round trip that changed pixels would be
        // detected.
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter(&img).fillRect(5, 5, 10, 20, Qt::red);
        const QString texto = TUtil::Base64FromBitmap(img);
        const QStringList linhas = texto.split("\r\n");
        QVERIFY(linhas.size() > 1);
        // Every line except the last has exactly 76 characters, and lines are split on CRLF.
        for (int i = 0; i + 1 < linhas.size(); ++i)
            QCOMPARE(linhas[i].size(), 76);
        QVERIFY(texto.startsWith("Qk"));  // "BM"
        // Compared after conversion to RGB32, so only the pixels have to match, not the format of
        // the decoded image. BitmapFromBase64 raises Erro for the text given on the next line.
        QCOMPARE(TUtil::BitmapFromBase64(texto).convertToFormat(QImage::Format_RGB32), img);
        QVERIFY_THROWS_EXCEPTION(Erro, TUtil::BitmapFromBase64("bmFvIGUgaW1hZ2Vt"));
    }

    void nomePC()
    {
        const QString nome = TUtil::NomePC();
        QVERIFY(!nome.isEmpty());
        // The name must be non-empty and at most 15 characters long.
        QVERIFY(nome.size() <= 15);
    }
};

QTEST_MAIN(TstUtil)
#include "tst_util.moc"
