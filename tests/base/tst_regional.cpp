/*
 * Checks Regional's conversions between numbers, dates, times and their text, which use a comma
 * for decimals, a dot for thousands and day/month/year dates. initTestCase sets Qt's default
 * locale to US English and the C library's locale to "C", both of which use dot decimals, so any
 * result that follows the host locale instead of Regional's own rules fails. Each data-driven slot
 * pairs an input with the text or value expected. The reading slots also expect Erro wherever the
 * tentar variant returns false.
 */
#include "base/Erro.h"
#include "base/Regional.h"

#include <QtTest>
#include <clocale>

// Regional form must not depend on the host's locale.
class TstRegional : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        std::setlocale(LC_ALL, "C");
    }

    // In a pattern, ',' marks grouping and '.' the decimal point; they are printed as '.' and ','.
    // A '0' forces a digit, while '#' prints one only when needed. Because 0.125 is exact in
    // binary, "0,13" tests that a half rounds up. "000" pads 7 to "007" but does not cut 1234
    // short. -0.001 rounds to zero and loses its sign.
    void formatar_data()
    {
        QTest::addColumn<QString>("padrao");
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("valor") << "###,###,##0.00" << 1234567.891 << "1.234.567,89";
        QTest::newRow("zero") << "###,###,##0.00" << 0.0 << "0,00";
        QTest::newRow("meio sobe") << "###,###,##0.00" << 0.125 << "0,13";
        QTest::newRow("negativo") << "###,###,##0.000" << -5.5 << "-5,500";
        QTest::newRow("litros") << "###,###,####0.000" << 16.6694 << "16,669";
        QTest::newRow("milhar") << "###,###,####0.000" << 1234.0 << "1.234,000";
        QTest::newRow("bico 7") << "000" << 7.0 << "007";
        QTest::newRow("bico 1234") << "000" << 1234.0 << "1234";
        QTest::newRow("largura 12") << "###,###,##0.00" << 1000000.0 << "1.000.000,00";
        QTest::newRow("999999,99") << "###,###,##0.00" << 999999.99 << "999.999,99";
        // Optional decimal places drop trailing zeros, so 5.9 prints with one place, not four.
        QTest::newRow("opcional") << "###,###,###0.0###" << 5.9 << "5,9";
        QTest::newRow("arredonda 9") << "0.00" << 9.999 << "10,00";
        QTest::newRow("negativo zero") << "0.00" << -0.001 << "0,00";
    }
    void formatar()
    {
        QFETCH(QString, padrao);
        QFETCH(double, valor);
        QFETCH(QString, esperado);
        QCOMPARE(Regional::formatarNumero(padrao, valor), esperado);
    }

    // Only a comma is accepted as the decimal separator, so "5.899" is refused; blanks around the
    // number are trimmed.
    void lerNumero_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<double>("valor");
        QTest::newRow("virgula") << "5,899" << true << 5.899;
        QTest::newRow("inteiro") << "-1" << true << -1.0;
        QTest::newRow("brancos") << " 2,5 " << true << 2.5;
        QTest::newRow("ponto") << "5.899" << false << 0.0;
        QTest::newRow("vazio") << "" << false << 0.0;
        QTest::newRow("letras") << "abc" << false << 0.0;
    }
    void lerNumero()
    {
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        QFETCH(double, valor);
        double v = 0;
        // The boolean form must agree with the data; where it fails, the throwing form must raise
        // Erro.
        QCOMPARE(Regional::tentarLerNumero(texto, v), valido);
        if (valido)
            QCOMPARE(v, valor);
        else
            QVERIFY_THROWS_EXCEPTION(Erro, Regional::lerNumero(texto));
    }

    void numeroGeral()
    {
        // The general form uses no grouping and no padding, so 123456.78 stays "123456,78" and -1
        // has no decimals.
        QCOMPARE(Regional::numeroGeral(123456.78), QStringLiteral("123456,78"));
        QCOMPARE(Regional::numeroGeral(-1), QStringLiteral("-1"));
        QCOMPARE(Regional::numeroGeral(5.899), QStringLiteral("5,899"));
    }

    void inteiros_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<int>("valor");
        QTest::newRow("decimal") << "12" << true << 12;
        QTest::newRow("hexa") << "$0A" << true << 10;
        QTest::newRow("hexa invalido") << "$G1" << false << 0;
        QTest::newRow("letra") << "x" << false << 0;
        QTest::newRow("vazio") << "" << false << 0;
        // 99999999999 is above the int maximum of 2147483647, so it must be refused rather than
        // wrapped.
        QTest::newRow("grande") << "99999999999" << false << 0;
    }
    void inteiros()
    {
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        QFETCH(int, valor);
        int v = 0;
        QCOMPARE(Regional::tentarLerInteiro(texto, v), valido);
        if (valido)
            QCOMPARE(v, valor);
    }

    void datas()
    {
        QCOMPARE(Regional::lerData(QStringLiteral("05/03/2024")), QDate(2024, 3, 5));
        // Both a day and month of zero and the ISO order are refused.
        QVERIFY_THROWS_EXCEPTION(Erro, Regional::lerData(QStringLiteral("00/00/0000")));
        QVERIFY_THROWS_EXCEPTION(Erro, Regional::lerData(QStringLiteral("2024-03-05")));
        QCOMPARE(Regional::lerHora(QStringLiteral("14:05")), QTime(14, 5));
        QVERIFY_THROWS_EXCEPTION(Erro, Regional::lerHora(QStringLiteral("25:00")));
        QCOMPARE(Regional::dataHora(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
                 QStringLiteral("05/03/2024 07:08:09"));
        // A bare time is placed on the date 30 December 1899.
        QCOMPARE(Regional::horaDoDia(QTime(10, 30)).date(), QDate(1899, 12, 30));
    }
};

QTEST_GUILESS_MAIN(TstRegional)
#include "tst_regional.moc"
