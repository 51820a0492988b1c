// The station end to end: the real BrimoPosto without a display, the Companytec
// stand-in on a scenario, a real brimo-rest as the gate, the station's SQLite database
// and the command port 5088.
#include "base/Regional.h"
#include "tests/command/ClienteLinha.h"

#include <QJsonArray>

#include "ProgramaPosto.h"

namespace {

// Builds one Companytec fueling. textoBruto is "CT" plus the nozzle, and duration, integrity,
// checksum and result are fixed, so fuelings differ only in the arguments.
QJsonObject abastecimento(const QString& bico, double valor, double litros, double preco, const QString& data,
                          const QString& hora, int registro, double encerrante)
{
    return {{"bico", bico},         {"valor", valor},   {"litros", litros},       {"precoUnitario", preco},
            {"duracao", "00:00:45"}, {"data", data},     {"hora", hora},           {"textoBruto", "CT" + bico},
            {"registro", registro}, {"encerrante", encerrante}, {"integridade", 1}, {"checksum", 0},
            {"resultado", 1}};
}

}

// One station program is created with the test object. Slots run in declaration order on it, and
// encerramento, the last slot, stops it.
class TstPostoCompanytec : public QObject {
    Q_OBJECT

    ProgramaPosto programa_;

    QString saida() const { return programa_.saida(); }
    QStringList diarioSimulador() const { return programa_.diarioSimulador(); }
    QString texto(const QString& sql) { return programa_.texto(sql); }
    double real(const QString& sql) { return programa_.real(sql); }
    QDateTime dataHora(const QString& sql) { return programa_.dataHora(sql); }

private slots:
    void initTestCase()
    {
        // f1 is read first and again third, so the third read is the duplicate of nozzle 02's
        // register 501.
        const QJsonObject f1 = abastecimento("02", 50.0, 8.476, 5.899, "15/03/2024", "10:20", 501, 100008.476);
        // The concentrator lost the date: stored with today's.
        const QJsonObject f2 = abastecimento("04", 20.0, 5.001, 3.999, "00/00/0000", "10:25", 502, 50005.001);
        // The price change of nozzle 001 must be visible in produtos.
        programa_.posto.executar(QStringLiteral("update produtos set valor_venda=5.5 where id=1"));
        // Vendor index 0. Nozzle 05's totalizer is the value the encerrante slot expects back, and
        // the six status codes fill the first six positions that statusDosBicos checks.
        programa_.iniciar(0, {{"abastecimentos", QJsonArray{f1, f2, f1}},
                              {"bicos", QJsonObject{{"05", QJsonObject{{"preco", 6.199}, {"encerrante", 234567.89}}}}},
                              {"status", QJsonArray{3, 4, 5, 6, 1, 2}}});
    }

    void cleanup()
    {
        // Output is printed only on failure, so passing runs stay quiet.
        if (QTest::currentTestFailed())
            qInfo().noquote() << "Saída do BrimoPosto:\n" << saida();
    }

    // Three fuelings, the last one a duplicate of the first: two rows.
    void abastecimentosGravados()
    {
        // Waits up to 40 s for the duplicate message, which follows the last fueling read, before
        // counting rows.
        QTRY_VERIFY_WITH_TIMEOUT(saida().contains(QStringLiteral("- Existe Registro Igual no Banco ")), 40000);
        QCOMPARE(real(QStringLiteral("select count(*) as v from BICOSABAST")), 2.0);

        // Builds a query for one column of the row stored for one channel.
        const auto sql = [](const char* coluna, const char* canal) {
            return QStringLiteral("select %1 as v from BICOSABAST where CANAL='%2'").arg(coluna, canal);
        };
        QCOMPARE(texto(sql("NRBICO", "02")), "002");
        QCOMPARE(real(sql("TOTAL_PAGAR", "02")), 50.0);
        QCOMPARE(real(sql("TOTAL_LITROS", "02")), 8.476);
        QCOMPARE(real(sql("PRECO_UNITARIO", "02")), 5.899);
        QCOMPARE(real(sql("REGISTRO", "02")), 501.0);
        QCOMPARE(real(sql("ENCERRANTE", "02")), 100008.476);
        QCOMPARE(real(sql("VL_CUSTO", "02")), 5.12);
        QCOMPARE(texto(sql("CARTAO", "02")), "");
        QCOMPARE(dataHora(sql("DATA", "02")), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
        QCOMPARE(dataHora(sql("HORA", "02")), Regional::horaDoDia(QTime(10, 20)));

        QCOMPARE(texto(sql("NRBICO", "04")), "004");
        QCOMPARE(real(sql("TOTAL_PAGAR", "04")), 20.0);
        QCOMPARE(real(sql("REGISTRO", "04")), 502.0);
        // 50005.001 plus one million gives 1050005.001.
        QCOMPARE(real(sql("ENCERRANTE", "04")), 1050005.001);   // MIL 1
        QCOMPARE(real(sql("VL_CUSTO", "04")), 3.31);
        QCOMPARE(dataHora(sql("DATA", "04")), Regional::soData(QDate::currentDate()));
        // The 00/00/0000 fueling is validated with today's date in Regional's format.
        QVERIFY(saida().contains(QStringLiteral("- Validando data ") + Regional::data(QDate::currentDate())));
    }

    void comandosDePreco_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<QString>("diario");
        QTest::addColumn<QString>("consulta");
        QTest::addColumn<double>("preco");
        // Because initTestCase set the price to 5.5, a value of 5.899 in produtos shows that the
        // command reached the table.
        QTest::newRow("preço do produto") << QByteArray("|P|1|5,899|3|\r\n")
                                          << "SetPrice bico=01 preco=5.899 decimais=3 resultado=1"
                                          << "select valor_venda as v from produtos where id=1" << 5.899;
        // Nozzle 06's change is expected in TABELA_PRECO_PROD, not in produtos.
        QTest::newRow("tabela de preço") << QByteArray("|P|6|6,049|3|\r\n")
                                         << "SetPrice bico=06 preco=6.049 decimais=3 resultado=1"
                                         << "select valor as v from TABELA_PRECO_PROD where id_produto=3 and "
                                            "id_tabela='2'"
                                         << 6.049;
    }
    void comandosDePreco()
    {
        QFETCH(QByteArray, linha);
        QFETCH(QString, diario);
        QFETCH(QString, consulta);
        QFETCH(double, preco);
        // The command port is fixed at 5088 in this file, and each row waits up to 40 s for the
        // answer.
        const Resposta r = enviarLinha(5088, linha, 40000);
        QVERIFY(r.conectou);
        // The answer is trimmed, so the line ending is not checked here.
        QCOMPARE(r.dados.trimmed(), QByteArray("None"));
        QVERIFY2(diarioSimulador().contains(diario), qPrintable(diarioSimulador().join('\n')));
        QCOMPARE(real(consulta), preco);
    }

    void encerrante()
    {
        // Nozzle 05's totalizer 234567.89 from the scenario must come back with a decimal comma.
        const Resposta r = enviarLinha(5088, "|E|05|\r\n", 40000);
        QVERIFY(r.conectou);
        QCOMPARE(r.dados.trimmed(), QByteArray("234567,89"));
    }

    void statusDosBicos()
    {
        const QStringList esperado{"Concluiu", "ABASTEC", "Bloqueado", "Espera", "Pronto", "Falha", "Livre"};
        // Seven positions come from six codes. The check is retried up to 40 s until the program
        // has written every position.
        QTRY_COMPARE_WITH_TIMEOUT(programa_.status(7), esperado, 40000);
    }

    // The last slot stops the program that every earlier test used.
    void encerramento() { programa_.encerrar(); }
};

QTEST_MAIN(TstPostoCompanytec)
#include "tst_postocompanytec.moc"
