// The station end to end for each vendor: the real BrimoPosto without a display on the
// vendor's stand-in and scenario, a real brimo-rest as the gate, the station's SQLite
// database and the command port. The three programs run side by side; a row names the
// vendor, and what only one vendor's wire does has a function of its own.
#include "base/Regional.h"
#include "tests/suporte/ClienteLinha.h"
#include "tests/suporte/ProgramaPosto.h"

#include <QJsonArray>
#include <QTest>

#include <map>
#include <memory>

#include "CenarioSimulador.h"

namespace {

// The concentrator index of ConfigGeral.ini.
enum Vendedor { Companytec = 0, Hiro = 3, VLTech = 4 };

// Hiro and VLTech print this whole text for the duplicate. The Companytec row expects only its
// first part, which is a prefix of this text, so the Companytec check would also pass on the
// longer message.
const QString ApagadoNoConcentrador = QStringLiteral("- Existe Registro Igual no Banco e Será Apagado no Concentrador ");

// Builds one Companytec fueling for the scenario. textoBruto is "CT" plus the nozzle, and
// duration, integrity, checksum and result are fixed, so fuelings differ only in the arguments.
QJsonObject abastecimentoCompanytec(const QString& bico, double valor, double litros, double preco, const QString& data,
                                    const QString& hora, int registro, double encerrante)
{
    return {{"bico", bico},         {"valor", valor},   {"litros", litros},       {"precoUnitario", preco},
            {"duracao", "00:00:45"}, {"data", data},     {"hora", hora},           {"textoBruto", "CT" + bico},
            {"registro", registro}, {"encerrante", encerrante}, {"integridade", 1}, {"checksum", 0},
            {"resultado", 1}};
}

// Builds one Hiro fueling. Its date/time and duration go in a nested "hiro" object, not in
// top-level fields. Every fueling carries card "777", yet the colunas rows expect CARTAO to be
// stored empty.
QJsonObject abastecimentoHiro(const QString& bico, double valor, double litros, double preco, int registro,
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

QJsonObject cenarioCompanytec()
{
    const QJsonObject f1 = abastecimentoCompanytec("02", 50.0, 8.476, 5.899, "15/03/2024", "10:20", 501, 100008.476);
    // The concentrator lost the date: stored with today's.
    const QJsonObject f2 = abastecimentoCompanytec("04", 20.0, 5.001, 3.999, "00/00/0000", "10:25", 502, 50005.001);
    // f1 is listed twice, so the third read repeats nozzle 02 and register 501 and takes the
    // duplicate path. Nozzle 05's totalizer 234567.89 is what the |E|05| command must answer, as
    // "234567,89".
    return {{"abastecimentos", QJsonArray{f1, f2, f1}},
            {"bicos", QJsonObject{{"01", QJsonObject{}},
                                  {"05", QJsonObject{{"preco", 6.199}, {"encerrante", 234567.89}}},
                                  {"06", QJsonObject{}}}},
            {"status", QJsonArray{3, 4, 5, 6, 1, 2}}};
}

QJsonObject cenarioHiro()
{
    const QJsonObject f1 = abastecimentoHiro("02", 50.0, 8.476, 5.899, 501, 100008.476, "15/03/2024 10:20:30");
    // The concentrator's date is too old: stored as today at 00:00.
    const QJsonObject f2 = abastecimentoHiro("04", 20.0, 5.001, 3.999, 502, 50005.001, "31/12/2009 14:00:00");
    // The status codes are given as characters; statusDosBicos expects their texts position by
    // position.
    return {{"abastecimentos", QJsonArray{f1, f2, f1}},
            {"bicos", QJsonObject{{"01", QJsonObject{}}, {"05", QJsonObject{{"encerrante", 234567.89}}}, {"06", QJsonObject{}}}},
            {"hiro", QJsonObject{{"status", QJsonArray{'O', 'D', 'E', 'C', 'L', 'X'}}}}};
}

// VLTech channel 02 (station nozzle 002) with no amount: the adapter rebuilds it as 59.71.
const QJsonObject corrigidoVLTech{{"bico", "02"},       {"valor", 0},         {"litros", 10.123},
                                  {"precoUnitario", 5.899}, {"encerranteInicial", 1000.0}, {"encerrante", 1010.12},
                                  {"data", "15/03/2024"}, {"hora", "14:35"},    {"registro", 501},
                                  {"cartao", "1234"}};
// The raw string expected for the corrected fueling, both in ST_FULL and after " - Corrigir Valor
// - String:" in the log. The adjacent literals join into one string and are split only for
// reading.
const QString stringCorrigidoVLTech = QStringLiteral("01" "02" "501" "00" "00000000" "00010123" "5899" "0000100000"
                                                     "0000101012" "0000001234" "0000000000" "15/03/24 14:35:00");

QJsonObject cenarioVLTech()
{
    // Invalid and empty: deleted.
    const QJsonObject invalido{{"bico", "03"}, {"valido", "01"}, {"precoUnitario", 3.999}, {"registro", 502},
                               {"encerranteInicial", 0}, {"data", "15/03/2024"}, {"hora", "14:40"}};
    // abrePorta {0, 1} makes the first port open fail and the second succeed, which vltechConexao
    // reads back in the journal. dataHora is the clock the station prints as "Data/Hora VLOne".
    return {{"abastecimentos", QJsonArray{corrigidoVLTech, invalido, corrigidoVLTech}},
            {"bicos", QJsonObject{{"01", QJsonObject{{"preco", 5.899}, {"encerrante", 5000.0}}},
                                  {"04", QJsonObject{{"preco", 3.999}, {"encerrante", 7000.0}}},
                                  {"05", QJsonObject{{"preco", 6.199}, {"encerrante", 234567.89}}}}},
            // The first price change takes effect, the second does not.
            {"resultadosPreco", QJsonArray{1, 0}},
            {"vltech", QJsonObject{{"abrePorta", QJsonArray{0, 1}}, {"dataHora", "15/03/24 10:20:30"}}}};
}

// Data helper with one row per vendor, for tests that need only the vendor column.
void vendedores()
{
    QTest::addColumn<int>("vendedor");
    QTest::newRow("companytec") << int(Companytec);
    QTest::newRow("hiro") << int(Hiro);
    QTest::newRow("vltech") << int(VLTech);
}

}

// Runs one station program per vendor for the whole run. Tests of one vendor see the state left by
// that vendor's earlier tests, because slots run in declaration order.
class TstPosto : public QObject {
    Q_OBJECT

    std::map<int, std::unique_ptr<ProgramaPosto>> programas_;   // by vendor
    int atual_ = Companytec;   // the vendor whose output a failure shows

    // Every access goes through here, so cleanup prints the output of the last program a test
    // touched. at() throws std::out_of_range for a vendor not created in initTestCase.
    ProgramaPosto& programa(int vendedor)
    {
        atual_ = vendedor;
        return *programas_.at(vendedor);
    }
    // Journal lines of that vendor's simulator for one function name. It goes through programa, so
    // it also sets atual_.
    QStringList chamadas(int vendedor, const QString& funcao)
    {
        return chamadasDoDiario(programa(vendedor).diarioSimulador(), funcao);
    }

private slots:
    void initTestCase()
    {
        // Each vendor gets its own ProgramaPosto, so the three stations keep separate databases
        // and simulators.
        for (const int v : {Companytec, Hiro, VLTech})
            programas_[v] = std::make_unique<ProgramaPosto>();
        // The price change of nozzle 001 must be visible in produtos.
        programa(Companytec).posto.executar(QStringLiteral("update produtos set valor_venda=5.5 where id=1"));
        // Starting from 5.5 means that 5.899 read back from produtos after |P|1| can only come
        // from that command.
        programa(Hiro).posto.executar(QStringLiteral("update produtos set valor_venda=5.5 where id=1"));
        // Hiro numbers nozzles in decimal.
        programa(Hiro).posto.executar(
            QStringLiteral("update BICOS set NRBICO_CONCENTRADOR=cast(POSICAO_ST_CONCENTRADOR as text)"));
        // The database edits above come first, so they are in place when each program starts.
        programa(Companytec).iniciar(Companytec, cenarioCompanytec());
        programa(Hiro).iniciar(Hiro, cenarioHiro());
        programa(VLTech).iniciar(VLTech, cenarioVLTech());
    }

    void cleanup()
    {
        // Output is printed only on failure, and only atual_'s, so a test must reach its vendor
        // through programa or chamadas to get the right output.
        if (QTest::currentTestFailed())
            qInfo().noquote() << "Saída do BrimoPosto:\n" << programas_.at(atual_)->saida();
    }

    // Three fuelings read, the last one a duplicate of the first: found in the database
    // and deleted in the concentrator.
    void abastecimentosGravados_data()
    {
        // The columns are the vendor, the text that marks the duplicate, and the expected row
        // count.
        QTest::addColumn<int>("vendedor");
        QTest::addColumn<QString>("duplicado");
        QTest::addColumn<double>("linhas");
        QTest::newRow("companytec") << int(Companytec) << QStringLiteral("- Existe Registro Igual no Banco ") << 2.0;
        QTest::newRow("hiro") << int(Hiro) << ApagadoNoConcentrador << 2.0;
        // Its invalid fueling is deleted, not stored.
        QTest::newRow("vltech") << int(VLTech) << ApagadoNoConcentrador << 1.0;
    }
    // Three fuelings are read, the last a duplicate of the first. The test waits for the duplicate
    // message and then counts the stored rows.
    void abastecimentosGravados()
    {
        QFETCH(int, vendedor);
        QFETCH(QString, duplicado);
        QFETCH(double, linhas);
        ProgramaPosto& p = programa(vendedor);
        // Waits up to 40 s, since the program reads the simulator on its own schedule. The
        // duplicate is the last fueling read, so the count taken after its message sees the
        // earlier rows.
        QTRY_VERIFY_WITH_TIMEOUT(p.saida().contains(duplicado), 40000);
        // linhas is a double because real() returns the query value as a double. VLTech expects 1
        // because only its corrected fueling is stored.
        QCOMPARE(p.real(QStringLiteral("select count(*) as v from BICOSABAST")), linhas);
    }

    // The stored columns, by the channel the vendor names the nozzle with.
    void colunas_data()
    {
        QTest::addColumn<int>("vendedor");
        QTest::addColumn<QString>("canal");
        QTest::addColumn<QString>("coluna");
        QTest::addColumn<QVariant>("valor");
        // The row name joins vendor, channel and column, so a failure names the exact cell.
        const auto linha = [](int v, const char* canal, const char* coluna, const QVariant& valor) {
            QTest::addRow("%s %s %s", v == Companytec ? "companytec" : v == Hiro ? "hiro" : "vltech", canal, coluna)
                << v << QString::fromLatin1(canal) << QString::fromLatin1(coluna) << valor;
        };
        // hoje is today's date with no time, as DATA is stored for fuelings whose date is
        // replaced.
        const QDateTime hoje = Regional::soData(QDate::currentDate());
        const QDateTime dia15 = QDateTime(QDate(2024, 3, 15), QTime(0, 0));

        // Numbers are written as doubles (501.0, not 501) so colunas compares them through real().
        // An int QVariant would fall to the date branch.
        linha(Companytec, "02", "NRBICO", QString("002"));
        linha(Companytec, "02", "TOTAL_PAGAR", 50.0);
        linha(Companytec, "02", "TOTAL_LITROS", 8.476);
        linha(Companytec, "02", "PRECO_UNITARIO", 5.899);
        linha(Companytec, "02", "REGISTRO", 501.0);
        linha(Companytec, "02", "ENCERRANTE", 100008.476);
        linha(Companytec, "02", "VL_CUSTO", 5.12);
        linha(Companytec, "02", "CARTAO", QString(""));
        linha(Companytec, "02", "DATA", dia15);
        linha(Companytec, "02", "HORA", Regional::horaDoDia(QTime(10, 20)));
        linha(Companytec, "04", "NRBICO", QString("004"));
        linha(Companytec, "04", "TOTAL_PAGAR", 20.0);
        linha(Companytec, "04", "REGISTRO", 502.0);
        // The stored totalizer is the read value plus one million: 50005.001 + 1000000 =
        // 1050005.001.
        linha(Companytec, "04", "ENCERRANTE", 1050005.001);   // MIL 1
        linha(Companytec, "04", "VL_CUSTO", 3.31);
        linha(Companytec, "04", "DATA", hoje);

        // Hiro channels have no leading zero ("2", not "02") because its nozzles are numbered in
        // decimal.
        linha(Hiro, "2", "NRBICO", QString("002"));
        linha(Hiro, "2", "TOTAL_PAGAR", 50.0);
        linha(Hiro, "2", "TOTAL_LITROS", 8.476);
        linha(Hiro, "2", "PRECO_UNITARIO", 5.899);
        linha(Hiro, "2", "REGISTRO", 501.0);
        // 100008.476 is kept to two decimals, 100008.48. ENCERRANTE_ANTERIOR is that value less
        // the 8.476 litres: 100000.004.
        linha(Hiro, "2", "ENCERRANTE", 100008.48);
        linha(Hiro, "2", "ENCERRANTE_ANTERIOR", 100000.004);
        linha(Hiro, "2", "ENCERRANTEL_ANTERIOR", 100008.48);
        linha(Hiro, "2", "VL_CUSTO", 5.12);
        linha(Hiro, "2", "CARTAO", QString(""));
        // ST_FULL is the fueling's textoBruto, "HR" plus "02".
        linha(Hiro, "2", "ST_FULL", QString("HR02"));
        linha(Hiro, "2", "DATA", dia15);
        // HORA keeps the full date and the seconds of the Hiro dataHora.
        linha(Hiro, "2", "HORA", QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)));
        // The 45-second duration is stored as the time of day 00:00:45.
        linha(Hiro, "2", "TEMPO", Regional::horaDoDia(QTime(0, 0, 45)));
        linha(Hiro, "4", "NRBICO", QString("004"));
        linha(Hiro, "4", "REGISTRO", 502.0);
        // 50005.001 plus one million, kept to two decimals: 1050005.00.
        linha(Hiro, "4", "ENCERRANTE", 1050005.0);   // MIL 1
        linha(Hiro, "4", "VL_CUSTO", 3.31);
        linha(Hiro, "4", "DATA", hoje);
        // The 2009 date is replaced by today, and its 14:00:00 by 00:00.
        linha(Hiro, "4", "HORA", QDateTime(QDate::currentDate(), QTime(0, 0)));

        linha(VLTech, "02", "NRBICO", QString("002"));
        // The zero amount is rebuilt from litres × price: 10.123 × 5.899 = 59.7156. The expected
        // 59.71 drops the extra digits rather than rounding up.
        linha(VLTech, "02", "TOTAL_PAGAR", 59.71);
        linha(VLTech, "02", "TOTAL_LITROS", 10.123);
        linha(VLTech, "02", "PRECO_UNITARIO", 5.899);
        linha(VLTech, "02", "PRECO_UNITARIO_A", 5.899);
        linha(VLTech, "02", "ST_FULL", stringCorrigidoVLTech);
        linha(VLTech, "02", "REGISTRO", 501.0);
        linha(VLTech, "02", "ENCERRANTE", 1010.12);
        // The starting totalizer is the final one less the litres, 999.997, not the 1000.0 sent as
        // encerranteInicial.
        linha(VLTech, "02", "ENCERRANTE_ANTERIOR", 1010.12 - 10.123);
        linha(VLTech, "02", "VL_CUSTO", 5.12);
        linha(VLTech, "02", "TOTAL_LITROS_AJUSTADO", 10.123);
        linha(VLTech, "02", "CARTAO", QString(""));
        linha(VLTech, "02", "DATA", dia15);
        linha(VLTech, "02", "HORA", Regional::horaDoDia(QTime(14, 35)));
    }
    // This slot does not wait. It relies on abastecimentosGravados, which runs before it, having
    // already seen every row stored.
    void colunas()
    {
        QFETCH(int, vendedor);
        QFETCH(QString, canal);
        QFETCH(QString, coluna);
        QFETCH(QVariant, valor);
        ProgramaPosto& p = programa(vendedor);
        // Each channel has one stored row, so the query returns a single value for that fueling.
        const QString sql = QStringLiteral("select %1 as v from BICOSABAST where CANAL='%2'").arg(coluna, canal);
        // The QVariant's type picks the reader: text, number, or otherwise a date/time.
        switch (valor.typeId()) {
        case QMetaType::QString: QCOMPARE(p.texto(sql), valor.toString()); break;
        case QMetaType::Double: QCOMPARE(p.real(sql), valor.toDouble()); break;
        default: QCOMPARE(p.dataHora(sql), valor.toDateTime());
        }
    }

    // The 00/00/0000 fueling makes the program log a validation with today's date in Regional's
    // format.
    void companytecValidaDataPerdida()
    {
        QVERIFY(programa(Companytec).saida().contains(QStringLiteral("- Validando data ")
                                                      + Regional::data(QDate::currentDate())));
    }

    // Every fueling read is confirmed, the duplicate too.
    void hiroConfirmaCadaLeitura()
    {
        // Expects three calls, because the duplicate is confirmed too even though it is not
        // stored. Retried up to 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(chamadas(Hiro, "SetConfirmacaoLeituraAbastecimento").size(), 3, 10000);
    }

    void vltechConexao()
    {
        ProgramaPosto& p = programa(VLTech);
        // Waits up to 30 s for the clock adjustment, the last connection step. After that, the two
        // texts checked next have already been printed.
        QTRY_VERIFY_WITH_TIMEOUT(p.saida().contains(QStringLiteral("- Calendário VLTech Ajustado")), 30000);
        QVERIFY(p.saida().contains(QStringLiteral("Data/Hora VLOne: 15/03/24 10:20:30")));
        QVERIFY(p.saida().contains(QStringLiteral(" - Protocolo VLTech IP 127.0.0.1 ...")));
        // The first four journal calls are a close, the failed open (0), the successful open (1),
        // and then the clock set. The leading close is one of the two that encerramento counts.
        QCOMPARE(p.diarioSimulador().mid(0, 4), (QStringList{"VL_FechaPorta", "VL_AbrePorta resultado=0",
                                                            "VL_AbrePorta resultado=1", "VL_AcertaDataHora resultado=0"}));
    }

    // The corrected fueling is stored, the invalid one deleted, the duplicate deleted.
    void vltechApagados()
    {
        ProgramaPosto& p = programa(VLTech);
        // The last deletion follows the duplicate's line the test waited for.
        QTRY_COMPARE_WITH_TIMEOUT(p.diarioSimulador().filter(QStringLiteral("VL_ApagaAbastMem")),
                                  (QStringList{"VL_ApagaAbastMem canal=02 registro=501 resultado=0",
                                               "VL_ApagaAbastMem canal=03 registro=502 resultado=0",
                                               "VL_ApagaAbastMem canal=02 registro=501 resultado=0"}),
                                  30000);
        // The simulator's journal shows the deletions, and the program's own log in the station
        // folder shows why each one was made.
        const QStringList log = linhasDoLog(p.posto.pasta.filePath(QStringLiteral("LogAutomacao.txt")));
        QVERIFY(log.contains(QStringLiteral(" - Corrigir Valor - String:") + stringCorrigidoVLTech));
        // filter matches by substring, so only the start of the invalid fueling's string is
        // checked.
        QVERIFY(!log.filter(QString::fromUtf8(" - Abastecimento Inválido Apagado - String:0103502")).isEmpty());
    }

    // A command line, its answer, the vendor call it made and where the price arrived.
    void comandos_data()
    {
        QTest::addColumn<int>("vendedor");
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<QString>("chamada");    // journal line, if the stand-in writes one
        QTest::addColumn<QString>("consulta");   // the station table the price reaches, if any
        QTest::addColumn<double>("preco");
        // Product 1 is the product that the |P|1| rows are expected to change.
        const QString produto1 = QStringLiteral("select valor_venda as v from produtos where id=1");
        // Companytec and Hiro answer "None" to a price change, while VLTech answers " none" with a
        // leading space. comandos compares the bytes exactly.
        QTest::newRow("companytec preço do produto")
            << int(Companytec) << QByteArray("|P|1|5,899|3|\r\n") << QByteArray("None")
            << "SetPrice bico=01 preco=5.899 decimais=3 resultado=1" << produto1 << 5.899;
        // Nozzle 06's price is expected in TABELA_PRECO_PROD, not in produtos.
        QTest::newRow("companytec tabela de preço")
            << int(Companytec) << QByteArray("|P|6|6,049|3|\r\n") << QByteArray("None")
            << "SetPrice bico=06 preco=6.049 decimais=3 resultado=1"
            << "select valor as v from TABELA_PRECO_PROD where id_produto=3 and id_tabela='2'" << 6.049;
        // An empty chamada and consulta skip the journal and price checks, and preco is then
        // unused.
        QTest::newRow("companytec encerrante")
            << int(Companytec) << QByteArray("|E|05|\r\n") << QByteArray("234567,89") << "" << "" << 0.0;

        // Hiro takes the price as an integer scaled by the decimals: 5,899 with 3 decimals is
        // 5899, and 5,9 becomes 5900.
        QTest::newRow("hiro P") << int(Hiro) << QByteArray("|P|1|5,899|3|\r\n") << QByteArray("None")
                                << "SetPrecoBico numeroBico=1 valorBico=5899 resultado=115" << produto1 << 5.899;
        QTest::newRow("hiro nível 1") << int(Hiro) << QByteArray("|1|6|6,049|3|\r\n") << QByteArray("None")
                                      << "SetPrecoBicoNivel numeroBico=6 Nivel=1 valorBico=6049 resultado=115" << ""
                                      << 0.0;
        QTest::newRow("hiro nível 2") << int(Hiro) << QByteArray("|2|6|5,9|3|\r\n") << QByteArray("None")
                                      << "SetPrecoBicoNivel numeroBico=6 Nivel=2 valorBico=5900 resultado=115" << ""
                                      << 0.0;
        // The journal shows the totalizer that the simulator returned, which is the same text the
        // port answers.
        QTest::newRow("hiro E") << int(Hiro) << QByteArray("|E|05|\r\n") << QByteArray("234567,89")
                                << "GetEncerrantesBico numeroBico=5 EncerranteFinal=234567,89" << "" << 0.0;

        // The product 1 of nozzles 001 and 002, after each command.
        QTest::newRow("vltech preço confirmado") << int(VLTech) << QByteArray("|P|1|4,599|3|\r\n") << QByteArray(" none")
                                                 << "" << produto1 << 4.599;
        // Rows run in order against the one VLTech program. The first change takes
        // resultadosPreco's 1 and the second its 0, so product 1 stays at 4.599 after the refused
        // change and after the totalizer read.
        QTest::newRow("vltech preço recusado") << int(VLTech) << QByteArray("|P|2|4,699|3|\r\n")
                                               << QByteArray("Erro ao alterar preco") << "" << produto1 << 4.599;
        QTest::newRow("vltech encerrante") << int(VLTech) << QByteArray("|E|05|\r\n") << QByteArray("234567,89") << ""
                                           << produto1 << 4.599;
    }
    void comandos()
    {
        QFETCH(int, vendedor);
        QFETCH(QByteArray, linha);
        QFETCH(QByteArray, resposta);
        QFETCH(QString, chamada);
        QFETCH(QString, consulta);
        QFETCH(double, preco);
        ProgramaPosto& p = programa(vendedor);
        // Opens a fresh connection per row to that vendor's command port and waits up to 40 s for
        // the answer.
        const Resposta r = enviarLinha(p.portaComandos, linha, 40000);
        QVERIFY(r.conectou);
        // The bytes are compared exactly, so the \r\n ending and VLTech's leading space are
        // checked too.
        QCOMPARE(r.dados, resposta + "\r\n");
        // The first word of chamada is the simulator function, so only that function's lines are
        // searched. On failure, the whole journal is printed.
        if (!chamada.isEmpty())
            QVERIFY2(chamadas(vendedor, chamada.section(' ', 0, 0)).contains(chamada),
                     qPrintable(p.diarioSimulador().join('\n')));
        if (!consulta.isEmpty())
            QCOMPARE(p.real(consulta), preco);
    }

    // The concentrator has no price levels: a level command is refused at once and never
    // queued, so the totalizer reads sent after a client that left its level command behind
    // are answered.
    void vltechNivelRecusado()
    {
        const quint16 porta = programa(VLTech).portaComandos;
        // A raw socket sends a level-1 command and closes without reading. A negative value means
        // the connection failed. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        const int abandonado = conectarNativo(porta);
        QVERIFY(abandonado >= 0);
        ::send(abandonado, "|1|1|4,599|3|\r\n", 15, MSG_NOSIGNAL);
        ::close(abandonado);
        // Each of the four reads waits up to 40 s, and every one must get the totalizer.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(enviarLinha(porta, "|E|05|\r\n", 40000).dados, QByteArray("234567,89\r\n"));
        // A level-2 command from a client that stays to read gets the refusal text instead of
        // "None".
        QCOMPARE(enviarLinha(porta, "|2|1|4,599|3|\r\n", 40000).dados,
                 QByteArray("Comando recusado: o concentrador VLTECH nao executa o comando 2\r\n"));
    }

    void statusDosBicos_data()
    {
        QTest::addColumn<int>("vendedor");
        QTest::addColumn<QStringList>("esperado");   // BICOSAP by position
        // Seven positions come from a six-code scenario. The seventh position, which has no code,
        // is expected to be Livre.
        QTest::newRow("companytec") << int(Companytec)
                                    << QStringList{"Concluiu", "ABASTEC", "Bloqueado", "Espera", "Pronto", "Falha", "Livre"};
        // The sixth Hiro code is expected to leave its position empty.
        QTest::newRow("hiro") << int(Hiro) << QStringList{"ABASTEC", "Falha", "Bloqueado", "Espera", "Livre", "", "Livre"};
    }
    void statusDosBicos()
    {
        QFETCH(int, vendedor);
        QFETCH(QStringList, esperado);
        ProgramaPosto& p = programa(vendedor);
        // status returns the first n BICOSAP values by position. It is retried up to 40 s until
        // the program has written every one.
        QTRY_COMPARE_WITH_TIMEOUT(p.status(int(esperado.size())), esperado, 40000);
    }

    // SIGTERM ends each program cleanly; VLTech's port is closed at the stop.
    void encerramento_data() { vendedores(); }
    void encerramento()
    {
        QFETCH(int, vendedor);
        ProgramaPosto& p = programa(vendedor);
        // This is the last slot, so every earlier test had its program running.
        p.encerrar();
        if (vendedor == VLTech) {
            QCOMPARE(p.diarioSimulador().last(), "VL_FechaPorta");
            // Two closes are expected: the one at the start of the connection journal and the one
            // at the stop.
            QCOMPARE(p.diarioSimulador().count(QStringLiteral("VL_FechaPorta")), 2);
        }
    }
};

QTEST_MAIN(TstPosto)
#include "tst_posto.moc"
