// The station end to end with a Hiro concentrator (vendor index 3): the real program,
// the Hiro stand-in on a scenario, the gate server, the station database and the
// command port 5088.
#include "base/Regional.h"
#include "tests/command/ClienteLinha.h"

#include <QJsonArray>

#include "CenarioSimulador.h"
#include "ProgramaPosto.h"

namespace {

// Builds one Hiro fueling. Its date/time and duration go in a nested "hiro" object, and the card
// is always "777", though CARTAO is expected to be stored empty.
QJsonObject abastecimento(const QString& bico, double valor, double litros, double preco, int registro,
                          double encerrante, const QString& dataHora)
{
    return {{"bico", bico},
            {"valor", valor},
            {"litros", litros},
            {"precoUnitario", preco},
            {"textoBruto", "HR" + bico},
            {"registro", registro},
            {"encerrante", encerrante},
            {"cartao", "777"},
            {"hiro", QJsonObject{{"dataHora", dataHora}, {"tempo", 45}}}};
}

}

// One Hiro station program shared by all slots. They run in declaration order, and encerramento
// stops it last.
class TstPostoHiro : public QObject {
    Q_OBJECT

    ProgramaPosto programa_;

    // Channels are passed without a leading zero, e.g. "2", because Hiro nozzles are numbered in
    // decimal.
    QString sql(const char* coluna, const char* canal)
    {
        return QStringLiteral("select %1 as v from BICOSABAST where CANAL='%2'").arg(coluna, canal);
    }
    // Journal lines of the simulator for one function name.
    QStringList chamadas(const QString& funcao) const
    {
        return chamadasDoDiario(programa_.diarioSimulador(), funcao);
    }

private slots:
    void initTestCase()
    {
        const QJsonObject f1 = abastecimento("02", 50.0, 8.476, 5.899, 501, 100008.476, "15/03/2024 10:20:30");
        // The concentrator's date is too old: stored as today at 00:00.
        const QJsonObject f2 = abastecimento("04", 20.0, 5.001, 3.999, 502, 50005.001, "31/12/2009 14:00:00");
        // Hiro numbers nozzles in decimal; the nozzle 001's price must be visible in produtos.
        programa_.posto.executar(QStringLiteral("update BICOS set NRBICO_CONCENTRADOR=cast(POSICAO_ST_CONCENTRADOR as text)"));
        // Starting from 5.5 means that 5.899 read back from produtos after |P|1| can only come
        // from that command.
        programa_.posto.executar(QStringLiteral("update produtos set valor_venda=5.5 where id=1"));
        // Vendor index 3. The database edits above come first, so they are in place when the
        // program starts.
        programa_.iniciar(3, {{"abastecimentos", QJsonArray{f1, f2, f1}},
                              {"bicos", QJsonObject{{"01", QJsonObject{}},
                                                    {"05", QJsonObject{{"encerrante", 234567.89}}},
                                                    {"06", QJsonObject{}}}},
                              {"hiro", QJsonObject{{"status", QJsonArray{'O', 'D', 'E', 'C', 'L', 'X'}}}}});
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "Saída do BrimoPosto:\n" << programa_.saida();
    }

    // Three fuelings, the last one a duplicate of the first: two rows, three confirmations.
    void abastecimentosGravados()
    {
        // Waits up to 40 s for the message that follows the duplicate, the last fueling read.
        QTRY_VERIFY_WITH_TIMEOUT(programa_.saida().contains(
                                     QStringLiteral("- Existe Registro Igual no Banco e Será Apagado no Concentrador ")),
                                 40000);
        QCOMPARE(programa_.real(QStringLiteral("select count(*) as v from BICOSABAST")), 2.0);
        QCOMPARE(programa_.texto(sql("NRBICO", "2")), "002");
        QCOMPARE(programa_.real(sql("TOTAL_PAGAR", "2")), 50.0);
        QCOMPARE(programa_.real(sql("TOTAL_LITROS", "2")), 8.476);
        QCOMPARE(programa_.real(sql("PRECO_UNITARIO", "2")), 5.899);
        QCOMPARE(programa_.real(sql("REGISTRO", "2")), 501.0);
        // 100008.476 is kept to two decimals, 100008.48.
        QCOMPARE(programa_.real(sql("ENCERRANTE", "2")), 100008.48);
        // The final totalizer less the 8.476 litres: 100008.48 − 8.476 = 100000.004.
        QCOMPARE(programa_.real(sql("ENCERRANTE_ANTERIOR", "2")), 100000.004);
        QCOMPARE(programa_.real(sql("ENCERRANTEL_ANTERIOR", "2")), 100008.48);
        QCOMPARE(programa_.real(sql("VL_CUSTO", "2")), 5.12);
        QCOMPARE(programa_.texto(sql("CARTAO", "2")), "");
        // ST_FULL is the fueling's textoBruto, "HR" plus "02".
        QCOMPARE(programa_.texto(sql("ST_FULL", "2")), "HR02");
        QCOMPARE(programa_.dataHora(sql("DATA", "2")), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
        // HORA keeps the full date and seconds of the Hiro dataHora.
        QCOMPARE(programa_.dataHora(sql("HORA", "2")), QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)));
        // The 45-second duration is stored as the time of day 00:00:45.
        QCOMPARE(programa_.dataHora(sql("TEMPO", "2")), Regional::horaDoDia(QTime(0, 0, 45)));

        QCOMPARE(programa_.texto(sql("NRBICO", "4")), "004");
        QCOMPARE(programa_.real(sql("REGISTRO", "4")), 502.0);
        // 50005.001 plus one million, kept to two decimals: 1050005.00.
        QCOMPARE(programa_.real(sql("ENCERRANTE", "4")), 1050005.0);   // MIL 1
        QCOMPARE(programa_.real(sql("VL_CUSTO", "4")), 3.31);
        QCOMPARE(programa_.dataHora(sql("DATA", "4")), Regional::soData(QDate::currentDate()));
        // The 2009 date is replaced by today, and its time by 00:00.
        QCOMPARE(programa_.dataHora(sql("HORA", "4")), QDateTime(QDate::currentDate(), QTime(0, 0)));
        // Expects three confirmations, the duplicate included. They may trail the duplicate
        // message, so the check is retried up to 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(chamadas("SetConfirmacaoLeituraAbastecimento").size(), 3, 10000);
    }

    void comandos_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<QString>("chamada");
        QTest::addColumn<QString>("consulta");   // the station table the price reaches, if any
        QTest::addColumn<double>("preco");
        // 5,899 with 3 decimals reaches the simulator as the integer 5899.
        QTest::newRow("P") << QByteArray("|P|1|5,899|3|\r\n") << QByteArray("None")
                           << "SetPrecoBico numeroBico=1 valorBico=5899 resultado=115"
                           << "select valor_venda as v from produtos where id=1" << 5.899;
        QTest::newRow("nível 1") << QByteArray("|1|6|6,049|3|\r\n") << QByteArray("None")
                                 << "SetPrecoBicoNivel numeroBico=6 Nivel=1 valorBico=6049 resultado=115" << "" << 0.0;
        // 5,9 with 3 decimals becomes 5900.
        QTest::newRow("nível 2") << QByteArray("|2|6|5,9|3|\r\n") << QByteArray("None")
                                 << "SetPrecoBicoNivel numeroBico=6 Nivel=2 valorBico=5900 resultado=115" << "" << 0.0;
        // The journal records the totalizer the simulator returned, which is the same text the
        // port answers.
        QTest::newRow("E") << QByteArray("|E|05|\r\n") << QByteArray("234567,89")
                           << "GetEncerrantesBico numeroBico=5 EncerranteFinal=234567,89" << "" << 0.0;
    }
    void comandos()
    {
        QFETCH(QByteArray, linha);
        QFETCH(QByteArray, resposta);
        QFETCH(QString, chamada);
        QFETCH(QString, consulta);
        QFETCH(double, preco);
        // The command port is fixed at 5088, and each row waits up to 40 s for the answer.
        const Resposta r = enviarLinha(5088, linha, 40000);
        QVERIFY(r.conectou);
        QCOMPARE(r.dados.trimmed(), resposta);
        // The first word of chamada is the simulator function, so only that function's lines are
        // searched. On failure, the whole journal is printed.
        QVERIFY2(chamadas(chamada.section(' ', 0, 0)).contains(chamada), qPrintable(programa_.diarioSimulador().join('\n')));
        if (!consulta.isEmpty())
            QCOMPARE(programa_.real(consulta), preco);
    }

    void statusDosBicos()
    {
        // The sixth code is expected to leave its position empty, and the seventh position, with
        // no code, is expected to be Livre.
        const QStringList esperado{"ABASTEC", "Falha", "Bloqueado", "Espera", "Livre", "", "Livre"};
        QTRY_COMPARE_WITH_TIMEOUT(programa_.status(7), esperado, 40000);
    }

    // The last slot stops the program that every earlier test used.
    void encerramento() { programa_.encerrar(); }
};

QTEST_MAIN(TstPostoHiro)
#include "tst_postohiro.moc"
