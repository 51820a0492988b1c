// The VLTech adapter's port, clock, commands and fueling cycle against the stand-in
// libVLOne and a real station database; the fixed waits are recorded, not slept.
#include "adapters/vltech/AdaptadorVLTech.h"
#include "base/LogAutomacao.h"
#include "base/Regional.h"
#include "station/AbastecimentosPendentes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "CenarioSimulador.h"
#include "PostoAdaptador.h"

namespace {

// The RETORNO text expected on every failed price command, shared by comandoDePreco's failing rows
// and precoLidoNaoInteiro.
const QString ErroPreco = QStringLiteral("Erro ao alterar preco");

// A scenario fueling on channel 02 (station nozzle 002); the stand-in builds its string.
QJsonObject abast(const QJsonObject& mudancas = {})
{
    QJsonObject a{{"bico", "02"},         {"valor", 59.71},      {"litros", 10.123}, {"precoUnitario", 5.899},
                  {"encerranteInicial", 1000.0}, {"encerrante", 1010.12}, {"data", "15/03/2024"},
                  {"hora", "14:35"},      {"registro", 123},     {"cartao", "1234"}, {"valido", "00"}};
    // Each key in mudancas replaces its default or is added. For example, abast({{"valor", 0}})
    // keeps every other field and zeroes only the amount. A key with no default, such as
    // "textoVLTech", is simply added.
    for (auto it = mudancas.begin(); it != mudancas.end(); ++it)
        a[it.key()] = it.value();
    return a;
}

// The string the stand-in makes of abast() with these amount, volume and price fields.
QString stringAbast(const QString& valido = "00", const QString& valor = "00005971",
                    const QString& volume = "00010123", const QString& ppu = "5899", const QString& bico = "02")
{
    // Field widths of the string: channel "01" and nozzle (2), register 123 (3), valido (2),
    // amount 59.71 as 00005971 and volume 10.123 as 00010123 (8 each), price 5.899 as 5899 (4).
    // Then come totalizers 1000.0 and 1010.12 as 0000100000 and 0000101012 (10 each, two implied
    // decimals), card 1234 padded to 10, ten zeros, and "15/03/2024 14:35" as "15/03/24 14:35:00".
    // Before the date there are 69 characters, and the register sits at index 4 for 3 characters.
    return "01" + bico + "123" + valido + valor + volume + ppu + "0000100000" + "0000101012" + "0000001234" + "0000000000"
           + "15/03/24 14:35:00";
}

}

class TstAdaptadorVLTech : public QObject {
    Q_OBJECT

    CenarioSimulador cenario_;

    // Adds two readers to the VLTech test station: its first memo's lines and the newest
    // BICOSABAST row.
    struct Posto : PostoVLTech {
        QStringList memo() const { return linhasMemo(memo1); }
        // The columns of the newest stored row that 'esperado' names, read back.
        QVariantMap linha(const QVariantMap& esperado)
        {
            // Sorted by ID descending, so the fields read are those of the row stored last.
            Consulta& q = banco.consultar(QStringLiteral("select * from BICOSABAST order by ID desc"));
            QVariantMap lido;
            for (auto it = esperado.begin(); it != esperado.end(); ++it) {
                // The reader is chosen by the type of the expected value, so QCOMPARE sees
                // matching types. A double such as TOTAL_PAGAR is read as a real, a QDateTime as a
                // date-time, and anything else, such as REGISTRO "123", as text.
                switch (it.value().typeId()) {
                case QMetaType::Double: lido[it.key()] = q.campoReal(it.key()); break;
                case QMetaType::QDateTime: lido[it.key()] = q.campoDataHora(it.key()); break;
                default: lido[it.key()] = q.campoTexto(it.key());
                }
            }
            return lido;
        }
    };

    // The stand-in's journal lines of one call.
    QStringList diario(const QString& funcao) const
    {
        // The leading anchor and the \b boundary keep only journal lines whose first word is
        // exactly that call name.
        return cenario_.diario().filter(QRegularExpression(QStringLiteral("^") + funcao + QStringLiteral("\\b")));
    }

private slots:
    void conexao_data()
    {
        QTest::addColumn<QJsonArray>("abrePorta");
        QTest::addColumn<QJsonArray>("lerDataHora");
        QTest::addColumn<QString>("legenda");
        QTest::addColumn<QStringList>("memo");
        QTest::addColumn<int>("aberturas");
        // With answers 0, 0, 1 the port is opened three times before the adapter reports Conectado
        // and logs the concentrator's clock. With three zeros it stays Desconectado after three
        // openings.
        QTest::newRow("na terceira") << QJsonArray{0, 0, 1} << QJsonArray{} << "Conectado"
                                     << QStringList{"Data/Hora VLOne: 15/03/24 10:20:30"} << 3;
        QTest::newRow("nunca") << QJsonArray{0, 0, 0} << QJsonArray{} << "Desconectado" << QStringList{} << 3;
        // A single answer of 2 ends the attempts after one opening, and the adapter stays
        // Desconectado.
        QTest::newRow("outro valor") << QJsonArray{2} << QJsonArray{} << "Desconectado" << QStringList{} << 1;
        // The clock read's answers: with 1, 0 the date arrives on the second read. With 1, 1, 1
        // the fourth answer is never reached, and the memo line carries an empty date.
        QTest::newRow("relógio na segunda") << QJsonArray{1} << QJsonArray{1, 0} << "Conectado"
                                            << QStringList{"Data/Hora VLOne: 15/03/24 10:20:30"} << 1;
        QTest::newRow("relógio nunca") << QJsonArray{1} << QJsonArray{1, 1, 1, 0} << "Conectado"
                                       << QStringList{"Data/Hora VLOne: "} << 1;
    }
    void conexao()
    {
        QFETCH(QJsonArray, abrePorta);
        QFETCH(QJsonArray, lerDataHora);
        QFETCH(QString, legenda);
        QFETCH(QStringList, memo);
        QFETCH(int, aberturas);
        cenario_.usar({{"vltech", QJsonObject{{"abrePorta", abrePorta}, {"lerDataHora", lerDataHora},
                                              {"dataHora", "15/03/24 10:20:30"}}}});
        Posto p;
        p.adaptador.ConectarVLTech();
        QCOMPARE(p.estado.LabelPorta, legenda);
        QCOMPARE(p.memo(), memo);
        // The recorded waits are the same three 1000 ms in every row, whatever the number of
        // openings.
        QCOMPARE(p.esperas, (QList<int>{1000, 1000, 1000}));
        // The port is closed before anything else is asked of the library.
        QCOMPARE(cenario_.diario().first(), "VL_FechaPorta");
        QCOMPARE(diario("VL_AbrePorta").size(), aberturas);
    }

    void comandoDePreco_data()
    {
        QTest::addColumn<QString>("BICO");
        QTest::addColumn<double>("PRECO");
        QTest::addColumn<int>("aplica");      // the stand-in's price result: 1 takes effect
        QTest::addColumn<QJsonObject>("falhas");
        QTest::addColumn<QString>("RETORNO");
        QTest::addColumn<QStringList>("pedidos");
        QTest::addColumn<int>("escrituracoes");
        QTest::addColumn<int>("esperas");
        // Price 4.599 goes out as 4599. The confirmed command answers " none" with its leading
        // space, is counted in escrituracoes once and records no wait.
        QTest::newRow("confirmado") << "01" << 4.599 << 1 << QJsonObject{} << " none"
                                    << QStringList{"VL_MudarPrecoBomba canal=01 preco=4599 aplicado=S"} << 1 << 0;
        QTest::newRow("lido 4590") << "01" << 4.599 << 0 << QJsonObject{} << ErroPreco
                                   << QStringList{"VL_MudarPrecoBomba canal=01 preco=4599 aplicado=N"} << 0 << 0;
        // 4.5995 and the nozzle "x" are refused before any VL_MudarPrecoBomba call is made.
        QTest::newRow("quatro casas") << "01" << 4.5995 << 1 << QJsonObject{} << ErroPreco << QStringList{} << 0 << 0;
        QTest::newRow("bico inválido") << "x" << 4.599 << 1 << QJsonObject{} << ErroPreco << QStringList{} << 0 << 0;
        // With the current-data read failing by its return value, the price is sent but six 1000
        // ms waits are recorded before the error. An exception from that read ends at once with no
        // wait.
        QTest::newRow("sem leitura") << "01" << 4.599 << 1 << QJsonObject{{"VL_LerDadosAtuais", "retorno"}} << ErroPreco
                                     << QStringList{"VL_MudarPrecoBomba canal=01 preco=4599 aplicado=S"} << 0 << 6;
        QTest::newRow("leitura com erro") << "01" << 4.599 << 1 << QJsonObject{{"VL_LerDadosAtuais", "excecao"}}
                                          << ErroPreco << QStringList{"VL_MudarPrecoBomba canal=01 preco=4599 aplicado=S"}
                                          << 0 << 0;
    }
    void comandoDePreco()
    {
        QFETCH(QString, BICO);
        QFETCH(double, PRECO);
        QFETCH(int, aplica);
        QFETCH(QJsonObject, falhas);
        QFETCH(QString, RETORNO);
        QFETCH(QStringList, pedidos);
        QFETCH(int, escrituracoes);
        QFETCH(int, esperas);
        cenario_.usar({{"bicos", QJsonObject{{"01", QJsonObject{{"preco", 4.59}, {"encerrante", 1000.0}}}}},
                       {"resultadosPreco", QJsonArray{aplica}},
                       {"falhas", falhas}});
        Posto p;
        p.abrir();
        p.comando(QStringLiteral("P"), BICO, PRECO, 3, QStringLiteral("1"));
        p.adaptador.ProcessarVLTech();
        const RegistroComando r = *p.fila.registro();
        // PROCESSADO is "P" in every row, so a failed command is still marked done and only
        // RETORNO carries the error.
        QCOMPARE(r.PROCESSADO, "P");
        QCOMPARE(r.RETORNO, RETORNO);
        QCOMPARE(diario("VL_MudarPrecoBomba"), pedidos);
        QCOMPARE(p.escrituracoes, escrituracoes);
        // A list of esperas copies of 1000: 6 gives six 1000 ms waits, and 0 gives an empty list.
        QCOMPARE(p.esperas, QList<int>(esperas, 1000));
    }

    // A read-back price field that is no whole number of thousandths ("4,59") answers
    // the command's error and completes it; the fueling waiting is stored in the same cycle.
    void precoLidoNaoInteiro()
    {
        // After 23 zeros (7+8+8) the four characters "4,59" fill the price field, which cannot be
        // read as whole thousandths.
        const QString atuais = QStringLiteral("0000000") + "00000000" + "00000000" + "4,59" + "0000100000"
                               + QString(25, QLatin1Char('0'));
        cenario_.usar({{"bicos", QJsonObject{{"01", QJsonObject{{"preco", 4.59}}}}},
                       {"abastecimentos", QJsonArray{abast()}},
                       {"vltech", QJsonObject{{"dadosAtuais", QJsonObject{{"01", atuais}}}}}});
        Posto p;
        p.abrir();
        p.comando(QStringLiteral("P"), QStringLiteral("01"), 4.599, 3, QStringLiteral("1"));
        p.adaptador.ProcessarVLTech();
        const RegistroComando r = *p.fila.registro();
        QCOMPARE(r.PROCESSADO, "P");
        QCOMPARE(r.RETORNO, ErroPreco);
        QCOMPARE(p.escrituracoes, 0);
        // The error on the command does not hold back the fueling: one row is stored in the same
        // cycle.
        QCOMPARE(p.linhasGravadas(), 1);
    }

    void encerrante_data()
    {
        QTest::addColumn<QJsonObject>("falhas");
        QTest::addColumn<double>("ENCERRANTE");
        QTest::addColumn<QString>("RETORNO");
        QTest::addColumn<int>("esperas");
        // Nozzle 05's totalizer 234567.89 comes back in ENCERRANTE. After six failed reads it is
        // 0.0 with an empty RETORNO and six 1000 ms waits.
        QTest::newRow("lido") << QJsonObject{} << 234567.89 << "" << 0;
        QTest::newRow("seis falhas") << QJsonObject{{"VL_LerDadosAtuais", "retorno"}} << 0.0 << "" << 6;
    }
    void encerrante()
    {
        QFETCH(QJsonObject, falhas);
        QFETCH(double, ENCERRANTE);
        QFETCH(QString, RETORNO);
        QFETCH(int, esperas);
        cenario_.usar({{"bicos", QJsonObject{{"05", QJsonObject{{"preco", 6.199}, {"encerrante", 234567.89}}}}},
                       {"falhas", falhas}});
        Posto p;
        p.abrir();
        p.comando(QStringLiteral("E"), QStringLiteral("05"));
        p.adaptador.ProcessarVLTech();
        const RegistroComando r = *p.fila.registro();
        QCOMPARE(r.PROCESSADO, "P");
        QCOMPARE(r.ENCERRANTE, ENCERRANTE);
        QCOMPARE(r.RETORNO, RETORNO);
        QCOMPARE(p.esperas, QList<int>(esperas, 1000));
    }

    // Needing the amount rebuilt, it is stored column by column and deleted from the concentrator.
    void abastecimentoGravado()
    {
        // The amount is zero, so the string carries 00000000. The memo and the row still show
        // 59.71.
        cenario_.usar({{"abastecimentos", QJsonArray{abast({{"valor", 0}})}}});
        Posto p;
        p.estado.vIdentFid = true;
        p.abrir();
        p.adaptador.ProcessarVLTech();
        const QString st = stringAbast("00", "00000000");
        QCOMPARE(p.memo(), (QStringList{"", "@- Lendo Abastecimento VLTech ", "Cartão: 0000000000001234", "R$: 59,71",
                                        "LT: 10,123", "PU: 5,899", "Canal: 02", "Data: 15/03/24 14:35:00",
                                        "Hora: 15/03/24 14:35:00", "@- Iniciando Gravação ", "@- Gravação Bem Sucedida "}));
        // NRBICO is channel "02" padded to three digits. ENCERRANTE_ANTERIOR is the final
        // totalizer minus the volume, 1010.12 - 10.123 = 999.997, not encerranteInicial 1000.0.
        // DATA keeps only the day, at midnight, while HORA holds the time.
        const QVariantMap esperado{
            {"NRBICO", "002"}, {"TOTAL_PAGAR", 59.71}, {"ST_FULL", st}, {"TOTAL_LITROS", 10.123},
            {"PRECO_UNITARIO", 5.899}, {"PRECO_UNITARIO_A", 5.899}, {"CANAL", "02"},
            {"DATA", QDateTime(QDate(2024, 3, 15), QTime(0, 0))}, {"HORA", Regional::horaDoDia(QTime(14, 35))},
            {"REGISTRO", "123"}, {"ENCERRANTE", 1010.12}, {"ENCERRANTEL", 1010.12},
            {"ENCERRANTE_ANTERIOR", 1010.12 - 10.123}, {"ENCERRANTEL_ANTERIOR", 1010.12 - 10.123},
            {"INTEGRIDADE", "0"}, {"CHECKSUM", "0"}, {"RESULTADO", "0"}, {"CARTAO", "0000000000001234"},
            {"VL_CUSTO", 5.12}, {"CUPOM_SN", "0"}};
        QCOMPARE(p.linha(esperado), esperado);
        // TEMPO takes Regional::origem's date and a time within five seconds of the test's clock.
        const QDateTime tempo = p.banco.consultar("select TEMPO from BICOSABAST").campoDataHora("TEMPO");
        QCOMPARE(tempo.date(), Regional::origem().date());
        QVERIFY(qAbs(tempo.time().secsTo(QTime::currentTime())) < 5);
        QCOMPARE(linhasDoLog(), QStringList{" - Corrigir Valor - String:" + st});
        QCOMPARE(diario("VL_ApagaAbastMem"), QStringList{"VL_ApagaAbastMem canal=02 registro=123 resultado=0"});

        // Nothing is left to read.
        p.adaptador.ProcessarVLTech();
        QCOMPARE(p.linhasGravadas(), 1);
    }

    // The same fueling again: the duplicate line, deleted, no second row.
    void duplicadoApagado()
    {
        cenario_.usar({{"abastecimentos", QJsonArray{abast(), abast()}}});
        Posto p;
        p.abrir();
        p.adaptador.ProcessarVLTech();
        // The memo is cleared so that only the second cycle's lines are compared.
        p.memo1.limpar();
        p.adaptador.ProcessarVLTech();
        // The second cycle's memo has ten lines, and the last one is the duplicate notice.
        QCOMPARE(p.memo().mid(9), QStringList{"@- Existe Registro Igual no Banco e Será Apagado no Concentrador "});
        QCOMPARE(p.linhasGravadas(), 1);
        // Both copies are deleted from the concentrator, the stored one and the duplicate.
        QCOMPARE(diario("VL_ApagaAbastMem").size(), 2);
        // A duplicate is not recorded in AbInvalido.
        QCOMPARE(p.estado.AbInvalido, "");
    }

    // Fuelings that stay without an amount are deleted in the cycle that reads them, so
    // the next one is read; a valid one without an amount too (it would otherwise come
    // back every cycle and hold up every later fueling).
    void semValorApagado_data()
    {
        QTest::addColumn<QString>("valido");
        QTest::addColumn<QString>("regraFinal");
        QTest::addColumn<int>("entradas");
        // The two rows differ only in valido: "01" ends with the invalid-fueling line and one more
        // log entry than "00".
        QTest::newRow("inválido") << "01" << QString::fromUtf8("Abastecimento Inválido Apagado - String:") << 35;
        QTest::newRow("válido") << "00" << "Abastecimento Sem Valor Apagado - String:" << 34;
    }
    void semValorApagado()
    {
        QFETCH(QString, valido);
        QFETCH(QString, regraFinal);
        QFETCH(int, entradas);
        // Everything but the price and card is zero, and register 7 tells this delete apart from
        // the second fueling's.
        const QJsonObject zerado = abast({{"valido", valido}, {"valor", 0}, {"litros", 0}, {"encerranteInicial", 0},
                                          {"encerrante", 0}, {"registro", 7}});
        cenario_.usar({{"abastecimentos", QJsonArray{zerado, abast()}}});
        Posto p;
        p.abrir();
        p.adaptador.ProcessarVLTech();
        // "0102007" is channel 01, nozzle 02 and register 7 padded to three digits. The price 5899
        // is kept, and both totalizers are zero.
        const QString st = "0102007" + valido + "00000000" + "00000000" + "5899" + "0000000000" + "0000000000"
                           + "0000001234" + "0000000000" + "15/03/24 14:35:00";
        const QStringList log = linhasDoLog();
        QCOMPARE(log.size(), entradas);
        QCOMPARE(log.last(), " - " + regraFinal + st);
        // Nothing of the zero fueling reaches the memo.
        QCOMPARE(p.memo(), QStringList{});
        // Only register 7 is deleted in this cycle, and the second fueling is left for the next
        // one.
        QCOMPARE(diario("VL_ApagaAbastMem"), QStringList{"VL_ApagaAbastMem canal=02 registro=7 resultado=0"});
        QCOMPARE(p.linhasGravadas(), 0);

        p.adaptador.ProcessarVLTech();
        QCOMPARE(p.linhasGravadas(), 1);
    }

    // A fueling without a unit price: the channel's last stored one, else the
    // fueling's own amount over volume, else its product's sale price; without any,
    // the fueling goes to the quarantine and leaves the concentrator.
    void precoManual_data()
    {
        QTest::addColumn<QJsonObject>("anterior");   // stored first (empty: none)
        QTest::addColumn<QJsonObject>("lido");
        QTest::addColumn<double>("PRECO_UNITARIO");
        QTest::addColumn<double>("TOTAL_PAGAR");
        QTest::addColumn<QString>("ultimaLinha");
        const QString manual = " - Inserir PPU Manual - String:";
        // The stored one ends where the one read begins, as on a pump.
        QTest::newRow("último gravado") << abast({{"precoUnitario", 5.5}, {"registro", 1}, {"encerranteInicial", 989.88},
                                                  {"encerrante", 1000.0}})
                                        << abast({{"precoUnitario", 0}, {"registro", 2}}) << 5.5 << 59.71
                                        << manual + stringAbast("00", "00005971", "00010123", "0000").replace(4, 3, "002");
        // Amount over volume: 59.71 / 10.123 is about 5.8985, so the price stored is 5.898.
        QTest::newRow("do próprio abastecimento") << QJsonObject{} << abast({{"precoUnitario", 0}}) << 5.898 << 59.71
                                                  << manual + stringAbast("00", "00005971", "00010123", "0000");
        // With both the price and the amount zero, the product's price 5.899 is used, and the
        // log's last line is the rebuilt amount's.
        QTest::newRow("do produto") << QJsonObject{} << abast({{"precoUnitario", 0}, {"valor", 0}}) << 5.899 << 59.71
                                    << " - Corrigir Valor - String:" + stringAbast("00", "00000000", "00010123", "0000");
        // Channel 09 has no stored fueling, a zero amount and a nozzle without a price, so no
        // price can be found.
        QTest::newRow("sem preço") << QJsonObject{} << abast({{"precoUnitario", 0}, {"valor", 0}, {"bico", "09"}}) << 0.0
                                   << 0.0
                                   << "-Abastecimento em Quarentena: Sem preço unitário para o canal 09: nenhum "
                                      "abastecimento gravado, valor ou volume zerado e nenhum produto com preço ST_FULL: "
                                          + stringAbast("00", "00000000", "00010123", "0000", "09");
    }
    void precoManual()
    {
        QFETCH(QJsonObject, anterior);
        QFETCH(QJsonObject, lido);
        QFETCH(double, PRECO_UNITARIO);
        QFETCH(double, TOTAL_PAGAR);
        QFETCH(QString, ultimaLinha);
        QJsonArray abastecimentos{lido};
        if (!anterior.isEmpty())
            abastecimentos.prepend(anterior);
        // Nozzle 09 exists on the concentrator with no fields of its own.
        cenario_.usar({{"abastecimentos", abastecimentos}, {"bicos", QJsonObject{{"09", QJsonObject{}}}}});
        Posto p;
        p.abrir();
        // The earlier fueling comes first in the list, so an extra cycle stores it before the
        // fueling under test is read.
        if (!anterior.isEmpty())
            p.adaptador.ProcessarVLTech();
        p.adaptador.ProcessarVLTech();
        QCOMPARE(linhasDoLog().last(), ultimaLinha);
        // A zero PRECO_UNITARIO marks the quarantine row. No row is stored, the fueling is deleted
        // once, and one quarantine entry remains.
        if (PRECO_UNITARIO == 0) {
            QCOMPARE(p.linhasGravadas(), 0);
            QCOMPARE(diario("VL_ApagaAbastMem").size(), 1);
            QCOMPARE(AbastecimentosPendentes().quarentena().size(), 1);
            return;
        }
        const QVariantMap esperado{{"PRECO_UNITARIO", PRECO_UNITARIO}, {"TOTAL_PAGAR", TOTAL_PAGAR}};
        QCOMPARE(p.linha(esperado), esperado);
    }

    // A date the concentrator lost is shown as today's; the row takes the current date and time.
    void dataPerdida()
    {
        cenario_.usar({{"abastecimentos",
                        QJsonArray{abast({{"textoVLTech", stringAbast().left(69) + "00/00/0000"}})}}});
        Posto p;
        p.abrir();
        p.adaptador.ProcessarVLTech();
        const QString hoje = Regional::data(QDate::currentDate());
        QCOMPARE(p.memo().mid(7, 4), (QStringList{"@- Validando data " + hoje, "@- data " + hoje + " Validada",
                                                  "Data: " + hoje, "Hora: " + hoje}));
        // The stored DATA is today's date without a time.
        const QVariantMap esperado{{"DATA", Regional::soData(QDate::currentDate())}};
        QCOMPARE(p.linha(esperado), esperado);
    }

    // An error before any fueling was read is the cycle's status, logged at its end;
    // nothing is deleted.
    void erroAntesDaLeitura()
    {
        // The fueling read throws, and the exception's text becomes the cycle's single log line.
        cenario_.usar({{"abastecimentos", QJsonArray{abast()}}, {"falhas", QJsonObject{{"VL_LerDadosAbast", "excecao"}}}});
        Posto p;
        p.abrir();
        p.adaptador.ProcessarVLTech();
        QCOMPARE(linhasDoLog(), QStringList{"-Falha simulada em VL_LerDadosAbast"});
        QCOMPARE(diario("VL_ApagaAbastMem"), QStringList{});
        QCOMPARE(p.linhasGravadas(), 0);
    }

    // The library answers nothing on a closed port: no fueling, no status line.
    void portaFechada()
    {
        cenario_.usar({{"abastecimentos", QJsonArray{abast()}}});
        // abrir is never called here, unlike in the other tests.
        Posto p;
        p.adaptador.ProcessarVLTech();
        QCOMPARE(p.linhasGravadas(), 0);
        QCOMPARE(linhasDoLog(), QStringList{});
    }
};

QTEST_MAIN(TstAdaptadorVLTech)
#include "tst_adaptadorvltech.moc"
