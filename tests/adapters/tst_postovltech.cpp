// The station end to end with a VLTech concentrator: the real BrimoPosto (vendor 4)
// without a display, the libVLOne stand-in on a scenario, a real gate server, the
// station's SQLite database and the command port 5088.
#include "base/Regional.h"
#include "tests/command/ClienteLinha.h"

#include <QJsonArray>
#include <QTest>

#include "ProgramaPosto.h"

namespace {

// Channel 02 (station nozzle 002) with no amount: the adapter rebuilds it as 59.71.
const QJsonObject corrigido{{"bico", "02"},       {"valor", 0},         {"litros", 10.123},
                            {"precoUnitario", 5.899}, {"encerranteInicial", 1000.0}, {"encerrante", 1010.12},
                            {"data", "15/03/2024"}, {"hora", "14:35"},    {"registro", 501},
                            {"cartao", "1234"}};
// Expected ST_FULL and logged string for the corrected fueling. The amount field stays all zeros,
// as read. The other fields are the scenario's numbers as fixed-width digits with the decimal
// point dropped: 10.123 litres becomes 00010123 and a totalizer of 1010.12 becomes 0000101012.
const QString stringCorrigido = QStringLiteral("01" "02" "501" "00" "00000000" "00010123" "5899" "0000100000" "0000101012"
                                               "0000001234" "0000000000" "15/03/24 14:35:00");
// Invalid and empty: deleted.
const QJsonObject invalido{{"bico", "03"}, {"valido", "01"}, {"precoUnitario", 3.999}, {"registro", 502},
                           {"encerranteInicial", 0}, {"data", "15/03/2024"}, {"hora", "14:40"}};

}

// One BrimoPosto run serves every slot. It starts in initTestCase and stops in encerramento, so
// the slots must run in their declared order, each seeing the concentrator journal and database
// left by the ones before.
class TstPostoVLTech : public QObject {
    Q_OBJECT

    ProgramaPosto p_;


private slots:
    void initTestCase()
    {
        // Three fuelings are read in order, and the second copy of corrigido repeats registro 501.
        // Three nozzles get a price and a totalizer. resultadosPreco gives one result per price
        // change, and abrePorta gives the results of the two port openings.
        const QJsonObject cenario{
            {"abastecimentos", QJsonArray{corrigido, invalido, corrigido}},
            {"bicos", QJsonObject{{"01", QJsonObject{{"preco", 5.899}, {"encerrante", 5000.0}}},
                                  {"04", QJsonObject{{"preco", 3.999}, {"encerrante", 7000.0}}},
                                  {"05", QJsonObject{{"preco", 6.199}, {"encerrante", 234567.89}}}}},
            // The first price change takes effect, the second does not.
            {"resultadosPreco", QJsonArray{1, 0}},
            {"vltech", QJsonObject{{"abrePorta", QJsonArray{0, 1}}, {"dataHora", "15/03/24 10:20:30"}}}};
        p_.iniciar(4, cenario);
    }

    void cleanup()
    {
        // On a failure the program's whole output is printed, since each check reads only a piece
        // of it.
        if (QTest::currentTestFailed())
            qInfo().noquote() << "Saída do BrimoPosto:\n" << p_.saida();
    }

    void conexao()
    {
        // The calendar adjustment is awaited for up to 30 s before the checks below read the
        // output and journal.
        QTRY_VERIFY_WITH_TIMEOUT(p_.saida().contains(QStringLiteral("- Calendário VLTech Ajustado")), 30000);
        QVERIFY(p_.saida().contains(QStringLiteral("Data/Hora VLOne: 15/03/24 10:20:30")));
        QVERIFY(p_.saida().contains(QStringLiteral(" - Protocolo VLTech IP 127.0.0.1 ...")));
        // The port is closed first, an opening returns 0, a second returns 1 as abrePorta
        // scripted, and only then is the clock set.
        QCOMPARE(p_.diarioSimulador().mid(0, 4), (QStringList{"VL_FechaPorta", "VL_AbrePorta resultado=0",
                                                     "VL_AbrePorta resultado=1", "VL_AcertaDataHora resultado=0"}));
    }

    // The corrected fueling is stored, the invalid one deleted, the duplicate deleted.
    void abastecimentos()
    {
        // The duplicate message comes from the third fueling, so once it appears all three have
        // been handled.
        QTRY_VERIFY_WITH_TIMEOUT(
            p_.saida().contains(QStringLiteral("- Existe Registro Igual no Banco e Será Apagado no Concentrador ")), 40000);
        QCOMPARE(p_.real(QStringLiteral("select count(*) as v from BICOSABAST")), 1.0);
        const auto col = [](const char* coluna) { return QStringLiteral("select %1 as v from BICOSABAST").arg(coluna); };
        QCOMPARE(p_.texto(col("NRBICO")), "002");
        QCOMPARE(p_.texto(col("CANAL")), "02");
        // 10.123 × 5.899 is 59.7156, so the expected 59.71 shows the rebuilt amount is cut to
        // cents, not rounded up to 59.72.
        QCOMPARE(p_.real(col("TOTAL_PAGAR")), 59.71);
        QCOMPARE(p_.real(col("TOTAL_LITROS")), 10.123);
        QCOMPARE(p_.real(col("PRECO_UNITARIO")), 5.899);
        QCOMPARE(p_.real(col("PRECO_UNITARIO_A")), 5.899);
        // ST_FULL keeps the string as read, with its zero amount, while TOTAL_PAGAR holds the
        // rebuilt amount.
        QCOMPARE(p_.texto(col("ST_FULL")), stringCorrigido);
        QCOMPARE(p_.real(col("REGISTRO")), 501.0);
        QCOMPARE(p_.real(col("ENCERRANTE")), 1010.12);
        // The previous totalizer is the final one less the litres, 999.997, not the scenario's
        // encerranteInicial of 1000.0.
        QCOMPARE(p_.real(col("ENCERRANTE_ANTERIOR")), 1010.12 - 10.123);
        QCOMPARE(p_.real(col("VL_CUSTO")), 5.12);
        QCOMPARE(p_.real(col("TOTAL_LITROS_AJUSTADO")), 10.123);
        // The card column stays empty even though the fueling carries cartao 1234.
        QCOMPARE(p_.texto(col("CARTAO")), "");
        QCOMPARE(p_.dataHora(col("DATA")), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
        QCOMPARE(p_.dataHora(col("HORA")), Regional::horaDoDia(QTime(14, 35)));

        // There is one deletion per fueling, in reading order: the stored one, the invalid one and
        // the repeat of registro 501.
        QCOMPARE(p_.diarioSimulador().filter(QStringLiteral("VL_ApagaAbastMem")),
                 (QStringList{"VL_ApagaAbastMem canal=02 registro=501 resultado=0",
                              "VL_ApagaAbastMem canal=03 registro=502 resultado=0",
                              "VL_ApagaAbastMem canal=02 registro=501 resultado=0"}));
        const QStringList log = linhasDoLog(p_.posto.pasta.filePath(QStringLiteral("LogAutomacao.txt")));
        QVERIFY(log.contains(QStringLiteral(" - Corrigir Valor - String:") + stringCorrigido));
        // The prefix follows the layout of stringCorrigido, here with channel 03 and record 502.
        QVERIFY(!log.filter(QString::fromUtf8(" - Abastecimento Inválido Apagado - String:0103502")).isEmpty());
    }

    void comandos_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<double>("valorVenda");   // product 1 (nozzles 001, 002) afterwards
        // Rows share the program's state and run in order. The first change succeeds, so product 1
        // sells at 4.599 afterwards, and the refused second change leaves it there.
        QTest::newRow("preço confirmado") << QByteArray("|P|1|4,599|3|\r\n") << QByteArray(" none") << 4.599;
        QTest::newRow("preço recusado") << QByteArray("|P|2|4,699|3|\r\n") << QByteArray("Erro ao alterar preco")
                                        << 4.599;
        // Nozzle 05's totalizer, 234567.89 in the scenario, comes back with a decimal comma.
        QTest::newRow("encerrante") << QByteArray("|E|05|\r\n") << QByteArray("234567,89") << 4.599;
    }
    void comandos()
    {
        QFETCH(QByteArray, linha);
        QFETCH(QByteArray, resposta);
        QFETCH(double, valorVenda);
        // Each line goes to command port 5088 with up to 40 s to answer, and the reply must end in
        // CRLF.
        const Resposta r = enviarLinha(5088, linha, 40000);
        QVERIFY(r.conectou);
        QCOMPARE(r.dados, resposta + "\r\n");
        QCOMPARE(p_.real(QStringLiteral("select valor_venda as v from produtos where id=1")), valorVenda);
    }

    // The concentrator has no price levels: a level command is refused at once and never
    // queued, so the totalizer reads sent after a client that left its level command behind
    // are answered.
    void nivelRecusado()
    {
        // This client sends a level command and closes without reading the reply. The 15 in the
        // send below is that line's byte length including CRLF.
        const int abandonado = conectarNativo(5088);
        QVERIFY(abandonado >= 0);
        ::send(abandonado, "|1|1|4,599|3|\r\n", 15, MSG_NOSIGNAL);
        ::close(abandonado);
        // Four totalizer reads in a row must each be answered, so the abandoned level command must
        // not sit ahead of them.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(enviarLinha(5088, "|E|05|\r\n", 40000).dados, QByteArray("234567,89\r\n"));
        // Command 2, another level command, is refused at once with a reply naming the
        // concentrator.
        QCOMPARE(enviarLinha(5088, "|2|1|4,599|3|\r\n", 40000).dados,
                 QByteArray("Comando recusado: o concentrador VLTECH nao executa o comando 2\r\n"));
    }

    void encerramento()
    {
        p_.encerrar();
        QCOMPARE(p_.diarioSimulador().last(), "VL_FechaPorta");
        // There are two closes in all: the one before the first opening, seen in conexao, and the
        // one at shutdown.
        QCOMPARE(p_.diarioSimulador().count(QStringLiteral("VL_FechaPorta")), 2);
    }
};

QTEST_MAIN(TstPostoVLTech)
#include "tst_postovltech.moc"
