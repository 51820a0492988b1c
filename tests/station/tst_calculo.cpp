// Adjusted litres and the totalizer rule as tables of cases.
#include "base/Erro.h"
#include "station/CalculoAbastecimento.h"

#include <QtTest>

using namespace CalculoAbastecimento;

class TstCalculo : public QObject {
    Q_OBJECT

private slots:
    // Each row gives an amount and a unit price, both divided by escala, and the adjusted litres
    // the test expects; in every row the adjusted litres times the price is at least the amount.
    void litros_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<double>("preco");
        QTest::addColumn<double>("escala");
        QTest::addColumn<double>("ajustado");
        // 16.669 x 5.999 = 99.997331 falls short; one shortfall (0.002669) added gives 16.672.
        QTest::newRow("100,00 a 5,999") << 100.0 << 5.999 << 1.0 << 16.672;
        QTest::newRow("divisao exata") << 50.0 << 5.0 << 1.0 << 10.0;
        // 1000000 and 59990 over 10000 are the 100,00 and 5,999 of the first row, so the result is
        // the same 16.672.
        QTest::newRow("ponto fixo x 10.000") << 1000000.0 << 59990.0 << 10000.0 << 16.672;
        QTest::newRow("ponto fixo exato") << 500000.0 << 50000.0 << 10000.0 << 10.0;
        // 4.001 x 4.999 = 20.000999 already covers 20,00: no increment.
        QTest::newRow("arredondado para cima") << 20.0 << 4.999 << 1.0 << 4.001;
        // 3.000 x 3.333 = 9.999: one increment of 0.001.
        QTest::newRow("um milesimo") << 10.0 << 3.333 << 1.0 << 3.001;
        // At price 1 the litres equal the amount, so 12345.67 comes back unchanged.
        QTest::newRow("milhares") << 12345.67 << 1.0 << 1.0 << 12345.67;
    }

    void litros()
    {
        QFETCH(double, valor);
        QFETCH(double, preco);
        QFETCH(double, escala);
        QFETCH(double, ajustado);
        QCOMPARE(litrosAjustados(valor, preco, escala), ajustado);
    }

    void precoZeroEhErro()
    {
        // A zero price raises Erro both with the default scale and with an explicit one, and a
        // zero amount does not avoid it.
        QVERIFY_THROWS_EXCEPTION(Erro, litrosAjustados(100, 0));
        QVERIFY_THROWS_EXCEPTION(Erro, litrosAjustados(0, 0, 10000));
    }

    void arredondar3()
    {
        // Rounds to three decimals: the first value goes up to .892 and 16.6694449 goes down to
        // 16.669.
        QCOMPARE(CalculoAbastecimento::arredondar3(1234567.8915), 1234567.892);
        QCOMPARE(CalculoAbastecimento::arredondar3(16.6694449), 16.669);
    }

    // e is the totalizer read, l the litres of the fueling and mil the nozzle's MIL. ENCERRANTE
    // gets mil millions added only while e, formatted with two decimals, has no millions digit.
    // The previous total is ENCERRANTE minus l.
    void encerrante_data()
    {
        QTest::addColumn<double>("e");
        QTest::addColumn<double>("l");
        QTest::addColumn<qint64>("mil");
        QTest::addColumn<double>("encerrante");
        QTest::addColumn<double>("anterior");
        QTest::newRow("999.999,99 com MIL 2") << 999999.99 << 10.0 << qint64(2) << 2999999.99 << 2999989.99;
        QTest::newRow("1.000.000,00 ignora MIL") << 1000000.0 << 10.0 << qint64(2) << 1000000.0 << 999990.0;
        // Formatted with two decimals it reads 1.000.000,00: the width test says it has its millions.
        QTest::newRow("arredonda para 12 caracteres") << 999999.996 << 1.0 << qint64(3) << 999999.996 << 999998.996;
        QTest::newRow("sem MIL") << 1234.5 << 34.5 << qint64(0) << 1234.5 << 1200.0;
        // The raw e - l is -5 here; taken from the million-added 1000005, the previous total stays
        // positive at 999995.
        QTest::newRow("anterior abaixo de zero") << 5.0 << 10.0 << qint64(1) << 1000005.0 << 999995.0;
    }

    void encerrante()
    {
        QFETCH(double, e);
        QFETCH(double, l);
        QFETCH(qint64, mil);
        QFETCH(double, encerrante);
        QFETCH(double, anterior);
        const Encerrantes r = regraEncerrante(e, l, mil);
        QCOMPARE(r.ENCERRANTE, encerrante);
        QCOMPARE(r.ENCERRANTE_ANTERIOR, anterior);
        // The L fields keep the raw reading and the reading minus litres whatever mil is, so
        // ENCERRANTEL_ANTERIOR can be negative: -5 in the last row.
        QCOMPARE(r.ENCERRANTEL, e);
        QCOMPARE(r.ENCERRANTEL_ANTERIOR, e - l);
    }
};

QTEST_GUILESS_MAIN(TstCalculo)
#include "tst_calculo.moc"
