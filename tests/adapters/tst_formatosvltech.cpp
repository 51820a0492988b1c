// The VLOne strings read into their records, the number cutting, and the eleven
// correction passes with their LogAutomacao.txt entries.
#include "adapters/vltech/CorrecaoVLTech.h"
#include "adapters/vltech/FormatosVLTech.h"
#include "base/CodigoPagina.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/PastaPosto.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fueling string from its fields, in layout order.
QString stringAbast(const QString& valido, const QString& valor, const QString& volume, const QString& ppu,
                    const QString& ei, const QString& ef, const QString& dataHora = QStringLiteral("15/03/24 10:20:30"))
{
    return QStringLiteral("0102123") + valido + valor + volume + ppu + ei + ef + QStringLiteral("0000001234")
           + QStringLiteral("0000000099") + dataHora;
}

// Price look-up that always throws. It is passed where the string carries its own price, so any
// call to it would fail the test; in precoProcurado it shows that a throw leaves the record only
// partly read.
double semPreco(const TAbastecimento&)
{
    throw Erro(QStringLiteral("sem preço"));
}

}

// Each test case reads the entries written to LogAutomacao.txt in the temporary station folder and
// compares them exactly, so the log is cleared before every test.
class TstFormatosVLTech : public QObject {
    Q_OBJECT

    QTemporaryDir pasta_;

    // The entries' rule texts: time stamp, " - ", rule, raw string "RAW".
    static QStringList regras()
    {
        // If the log file does not exist, no rule ran, and an empty list is returned to compare
        // with an empty expectation.
        QFile f(LogAutomacao::caminho());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList r;
        // Entries are separated by CRLF and decoded through CodigoPagina; empty pieces from the
        // trailing separator are dropped.
        for (const QString& l : CodigoPagina::decodificar(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            // A line is valid when it has a 19-character time stamp, then " - ", and ends with the
            // raw string. Any other line replaces the whole result with one message, so the
            // QCOMPARE in correcao prints it.
            if (l.mid(19, 3) != QLatin1String(" - ") || !l.endsWith(QLatin1String("RAW")))
                return {QStringLiteral("linha fora da forma: ") + l};
            // Dropping the first 22 characters and the last 3 leaves only the rule text, such as
            // "Corrigir Valor - String:".
            r << l.mid(22).chopped(3);
        }
        return r;
    }

private slots:
    // The station folder is set once, before any test, to the temporary directory that lives as
    // long as the test object.
    void initTestCase() { PastaPosto::definir(pasta_.path()); }
    // Removing the log here means regras sees only the entries written by the current test.
    void init() { QFile::remove(LogAutomacao::caminho()); }

    void truncarDecimais_data()
    {
        QTest::addColumn<int>("casas");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("esperado");
        // The extra digits are cut, not rounded: 59.715577 becomes 59.71, not 59.72.
        QTest::newRow("2 casas") << 2 << 59.715577 << 59.71;
        QTest::newRow("4 casas") << 4 << 2.66666666666667 << 2.6666;
        QTest::newRow("menos casas que o corte") << 4 << 10.5 << 10.5;
        QTest::newRow("sem vírgula") << 2 << 5.0 << 5.0;
        QTest::newRow("0 casas") << 0 << 7.9 << 7.0;
        // The digits are cut, never an exponent: tiny and huge values too.
        QTest::newRow("1,00000001e-7 a 3") << 3 << 1.00000001e-7 << 0.0;
        QTest::newRow("5,5e-5 a 2") << 2 << 5.5e-5 << 0.0;
        QTest::newRow("1,23456e-5 a 7") << 7 << 1.23456e-5 << 0.0000123;
        QTest::newRow("2e15 a 2") << 2 << 2e15 << 2e15;
    }
    void truncarDecimais()
    {
        QFETCH(int, casas);
        QFETCH(double, x);
        QFETCH(double, esperado);
        QCOMPARE(TruncarDecimais(casas, x), esperado);
    }

    // The fixed prefix in stringAbast supplies the pump type 01, nozzle 02 and sequence 123.
    void stringDeAbastecimento()
    {
        // Worked decoding: the value 00005000 gives 50.0, the volume 00008476 gives 8.476, the
        // price 5899 gives 5.899, EI 0000100000 gives 1000.0 and EF 0000100848 gives 1008.48.
        const QString s = stringAbast("00", "00005000", "00008476", "5899", "0000100000", "0000100848");
        TAbastecimento a;
        lerAbastecimentoVLTech(s, a, semPreco);
        QCOMPARE(a.st_full, s);
        QCOMPARE(a.TipoBomba, "01");
        QCOMPARE(a.nBico, "02");
        QCOMPARE(a.Sequencial, "123");
        QCOMPARE(a.AbastValido, "00");
        QCOMPARE(a.nValor, 50.0);
        QCOMPARE(a.nVolume, 8.476);
        QCOMPARE(a.nPPU, 5.899);
        QCOMPARE(a.nEI, 1000.0);
        QCOMPARE(a.nEF, 1008.48);
        QCOMPARE(a.idFunc, "0000001234");
        QCOMPARE(a.idClie, "0000000099");
        QCOMPARE(a.DataHora, "15/03/24 10:20:30");
        // The two-digit year 24 is read as 2024.
        QCOMPARE(a.DTDataHora, QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)));
    }

    // Fields beyond the end come out short or empty; texts that are no number give 0.
    void stringCurtaOuSemNumeros()
    {
        TAbastecimento a;
        // Layout after the prefix: a blank validity, a value with an x, a full volume, price and
        // EI, and an EF with only the five characters 00001. The string ends there, so the ids and
        // the date are empty.
        lerAbastecimentoVLTech(QStringLiteral("0102123  0000x000000084765899000010000000001"), a, semPreco);
        QCOMPARE(a.AbastValido, "  ");
        QCOMPARE(a.Valor, "0000x000");
        QCOMPARE(a.nValor, 0.0);
        QCOMPARE(a.nVolume, 8.476);
        QCOMPARE(a.EF, "00001");
        QCOMPARE(a.nEF, 0.01);
        QCOMPARE(a.idFunc, "");
        QCOMPARE(a.DataHora, "");
        // An empty date text leaves DTDataHora at roughly the current time, so the check allows a
        // 5-second window.
        QVERIFY(qAbs(a.DTDataHora.secsTo(QDateTime::currentDateTime())) < 5);
        // A blank validity field gives -1.
        QCOMPARE(CorrecaoVLTech::validade(a), -1);
    }

    // Without a unit price the look-up gives it, after Volume and before EI; what it
    // raises leaves the record as far as it was read.
    void precoProcurado()
    {
        const QString s = stringAbast("00", "00005000", "00008476", "0000", "0000100000", "0000100848");
        TAbastecimento a;
        // Returns 5.899 only if the look-up is called after the volume is set and before EI is
        // read. Any other order gives -1, and the nPPU check fails.
        lerAbastecimentoVLTech(s, a, [](const TAbastecimento& parcial) {
            return parcial.nVolume == 8.476 && parcial.EI.isEmpty() ? 5.899 : -1.0;
        });
        QCOMPARE(a.nPPU, 5.899);
        QCOMPARE(a.nEI, 1000.0);

        TAbastecimento b;
        // The throw happens after the volume and the price text are read and before EI, so b keeps
        // what was read up to that point.
        QVERIFY_THROWS_EXCEPTION(Erro, lerAbastecimentoVLTech(s, b, semPreco));
        QCOMPARE(b.nVolume, 8.476);
        QCOMPARE(b.PPU, "0000");
        QCOMPARE(b.nPPU, 0.0);
        QCOMPARE(b.EI, "");
    }

    void dadosAtuais_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<double>("nVolume");
        QTest::addColumn<double>("nPPU");
        QTest::addColumn<double>("nEncerrante");
        // The zero-volume row expects 2.6831, which is 12.34 / 4.599 = 2.68319… cut to four
        // places.
        QTest::newRow("volume 0") << "0102003000012340000000045990012345678" << 2.6831 << 4.599 << 123456.78;
        QTest::newRow("com volume") << "0102003000012340000025045990012345678" << 2.5 << 4.599 << 123456.78;
        // A string too short for these fields leaves volume, price and final reading at 0.
        QTest::newRow("curta") << "01020030000123400" << 0.0 << 0.0 << 0.0;
    }
    void dadosAtuais()
    {
        QFETCH(QString, texto);
        QFETCH(double, nVolume);
        QFETCH(double, nPPU);
        QFETCH(double, nEncerrante);
        TEncerrantes e;
        lerDadosAtuaisVLTech(texto, e);
        QCOMPARE(e.nVolume, nVolume);
        QCOMPARE(e.nPPU, nPPU);
        QCOMPARE(e.nEncerrante, nEncerrante);
    }

    void correcao_data()
    {
        QTest::addColumn<QString>("valido");
        QTest::addColumn<QList<double>>("antes");    // nValor, nVolume, nPPU, nEI, nEF
        QTest::addColumn<QList<double>>("depois");
        QTest::addColumn<QString>("validoDepois");
        QTest::addColumn<QStringList>("entradas");
        QTest::addColumn<bool>("apagar");
        // These are the rule texts as logged, each followed by the raw string.
        const QString PE = "Corrigir Volume PE - String:", PV = "Corrigir Volume PV - String:",
                      VALOR = "Corrigir Valor - String:", C = "Corrigir Encerrante Final Igual Inicial - String:",
                      D = "Corrigir Encerrante Final Menor que Inicial - String:",
                      E = "Corrigir Encerrante Final 0 - String:", F = "Corrigir Encerrante Inicial 0 - String:",
                      G = "Corrigir Validade do Abastecimento - String:";
        QStringList zeros;
        // Eleven passes, each logging the final-equal-to-initial, final-0 and initial-0 rules,
        // give 33 entries for a record that is all zeros.
        for (int i = 0; i < 11; ++i)
            zeros << C << E << F;

        // The volume is taken from the readings: 1010.5 - 1000 = 10.5.
        QTest::newRow("volume dos encerrantes") << "00" << QList<double>{61.94, 0, 5.899, 1000, 1010.5}
                                                << QList<double>{61.94, 10.5, 5.899, 1000, 1010.5} << "00"
                                                << QStringList{PE} << false;
        // The volume is value / price, 50 / 5.899 = 8.476…, and then EF = EI + volume = 1008.476
        // under the final-equal rule.
        QTest::newRow("volume de valor e preço") << "00" << QList<double>{50, 0, 5.899, 1000, 1000}
                                                 << QList<double>{50, 8.476, 5.899, 1000, 1008.476} << "00"
                                                 << QStringList{PV, C} << false;
        // The value is volume × price, 10.123 × 5.899 = 59.715577, cut to 59.71.
        QTest::newRow("valor cortado") << "00" << QList<double>{0, 10.123, 5.899, 1000, 1010.123}
                                       << QList<double>{59.71, 10.123, 5.899, 1000, 1010.123} << "00"
                                       << QStringList{VALOR} << false;
        QTest::newRow("final igual ao inicial") << "00" << QList<double>{59.71, 10.123, 5.899, 1000, 1000}
                                                << QList<double>{59.71, 10.123, 5.899, 1000, 1010.123} << "00"
                                                << QStringList{C} << false;
        // A final reading below the initial one becomes EI + volume: 1010 + 10 = 1020.
        QTest::newRow("final menor") << "00" << QList<double>{58.99, 10, 5.899, 1010, 1000}
                                     << QList<double>{58.99, 10, 5.899, 1010, 1020} << "00" << QStringList{D} << false;
        // EI is taken back from EF - volume: 1010.5 - 10.5 = 1000.
        QTest::newRow("inicial 0") << "00" << QList<double>{61.94, 10.5, 5.899, 0, 1010.5}
                                   << QList<double>{61.94, 10.5, 5.899, 1000, 1010.5} << "00" << QStringList{F}
                                   << false;
        QTest::newRow("tudo 0, válido") << "00" << QList<double>{0, 0, 5.899, 0, 0}
                                        << QList<double>{0, 0, 5.899, 0, 0} << "00" << zeros << false;
        // Validity "01" on a complete record, or a blank one, is reset to "0".
        QTest::newRow("validade restaurada") << "01" << QList<double>{58.99, 10, 5.899, 1000, 1010}
                                             << QList<double>{58.99, 10, 5.899, 1000, 1010} << "0" << QStringList{G}
                                             << false;
        QTest::newRow("validade em branco") << "  " << QList<double>{58.99, 10, 5.899, 1000, 1010}
                                            << QList<double>{58.99, 10, 5.899, 1000, 1010} << "0" << QStringList{G}
                                            << false;
        // An invalid record with nothing in it is the only case where corrigir returns true, and
        // it logs the deletion after the 33 entries.
        QTest::newRow("inválido apagado") << "01" << QList<double>{0, 0, 5.899, 0, 0}
                                          << QList<double>{0, 0, 5.899, 0, 0} << "01"
                                          << zeros + QStringList{QString::fromUtf8("Abastecimento Inválido Será Apagado - String:")}
                                          << true;
        // The final-equal rule sets EF to 0 + 10 once. The initial-0 rule then logs in all eleven
        // passes, because EF - volume gives EI 0 again.
        QTest::newRow("inválido com valor fica") << "01" << QList<double>{58.99, 10, 5.899, 0, 0}
                                                 << QList<double>{58.99, 10, 5.899, 0, 10} << "01"
                                                 << QStringList{C} + QStringList(11, F) << false;
    }
    void correcao()
    {
        QFETCH(QString, valido);
        QFETCH(QList<double>, antes);
        QFETCH(QList<double>, depois);
        QFETCH(QString, validoDepois);
        QFETCH(QStringList, entradas);
        QFETCH(bool, apagar);
        TAbastecimento a;
        // The raw string "RAW" ends every log entry, which is what regras checks and strips.
        a.st_full = QStringLiteral("RAW");
        a.AbastValido = valido;
        a.nValor = antes[0];
        a.nVolume = antes[1];
        a.nPPU = antes[2];
        a.nEI = antes[3];
        a.nEF = antes[4];
        // The return value says whether the record is to be deleted.
        QCOMPARE(CorrecaoVLTech::corrigir(a), apagar);
        QCOMPARE((QList<double>{a.nValor, a.nVolume, a.nPPU, a.nEI, a.nEF}), depois);
        QCOMPARE(a.AbastValido, validoDepois);
        // The entries must match in number and order, not just by being present.
        QCOMPARE(regras(), entradas);
    }
};

QTEST_GUILESS_MAIN(TstFormatosVLTech)
#include "tst_formatosvltech.moc"
