// The Hiro adapter's link test, clock, commands, fueling cycle and nozzle states
// against the stand-in COM server and a real station database.
#include "adapters/hiro/AdaptadorHiro.h"
#include "adapters/hiro/CalculoHiro.h"
#include "base/Regional.h"

#include <QJsonArray>
#include <QJsonObject>

#include "CenarioSimulador.h"
#include "PostoAdaptador.h"

// Qt Test class whose private slots each run as one test, with the matching _data slot feeding it
// one row at a time. The CalculoHiro tests call static helpers directly. The adapter tests first
// load a scenario with cenario_.usar(...), then build a fresh Posto, run one or more cycles and
// check Memo1, the log file, the database rows and the journal of concentrator calls.
class TstAdaptadorHiro : public QObject {
    Q_OBJECT

    CenarioSimulador cenario_;

    using Posto = PostoHiro;

    // The journal's calls of one kind, without the client numbers.
    QStringList chamadas(const QString& funcao) const { return chamadasDoDiario(cenario_.diario(), funcao); }

    // Time of day on the base date, the form that CalculoHiro::tempo and the TEMPO column use; for
    // example, hora(0, 1, 20) matches a duration of 80 seconds.
    static QDateTime hora(int h, int m, int s = 0) { return Regional::horaDoDia(QTime(h, m, s)); }
    // Today's date with no time, the value expected in DATA_CAPITURA.
    static QDateTime hoje() { return Regional::soData(QDate::currentDate()); }

    // One fueling of a scenario on nozzle 3 (station nozzle 003), unless changed.
    static QJsonObject abastecimento(QJsonObject mudancas = {}, QJsonObject hiro = {})
    {
        // Amount 50.0 is 10 litres at 5.0. The card "12345" comes back zero-padded to 16 digits,
        // and the meter 123456.78 minus the 10 litres gives the 123446.78 expected as
        // ENCERRANTE_ANTERIOR.
        QJsonObject a{{"bico", "03"},        {"valor", 50.0},   {"litros", 10.0},     {"precoUnitario", 5.0},
                      {"textoBruto", "HR03 50,00"}, {"registro", 1234}, {"encerrante", 123456.78}, {"cartao", "12345"}};
        // The nested "hiro" members: the date and time text, and the duration in seconds (80
        // becomes TEMPO 00:01:20).
        QJsonObject h{{"dataHora", "15/03/2024 14:35:10"}, {"tempo", 80}};
        for (auto it = mudancas.begin(); it != mudancas.end(); ++it)
            a[it.key()] = it.value();
        for (auto it = hiro.begin(); it != hiro.end(); ++it)
            h[it.key()] = it.value();
        a["hiro"] = h;
        return a;
    }

private slots:

    // Rows pair a price and a decimal count with the text sent to the concentrator. 5.899 at 3
    // places gives "5899". 0.5 at 3 keeps the integer zero ("0500"). 5.96 at 1 rounds to "60".
    // 1234.5 keeps a thousands separator. Counts 0 and 5 give an empty text.
    void textoPreco_data()
    {
        QTest::addColumn<double>("PRECO");
        QTest::addColumn<double>("DECIMAL");
        QTest::addColumn<QString>("texto");
        QTest::newRow("5,899 a 3") << 5.899 << 3.0 << "5899";
        QTest::newRow("4,5 a 2") << 4.5 << 2.0 << "450";
        QTest::newRow("0,5 a 3") << 0.5 << 3.0 << "0500";
        QTest::newRow("milhar") << 1234.5 << 2.0 << "1.23450";
        QTest::newRow("arredonda a 1") << 5.96 << 1.0 << "60";
        QTest::newRow("4 casas") << 5.8999 << 4.0 << "58999";
        QTest::newRow("DECIMAL 0") << 5.899 << 0.0 << "";
        QTest::newRow("DECIMAL 5") << 5.899 << 5.0 << "";
    }
    // DECIMAL is fetched as a double because textoPreco takes it in that form.
    void textoPreco()
    {
        QFETCH(double, PRECO);
        QFETCH(double, DECIMAL);
        QFETCH(QString, texto);
        QCOMPARE(CalculoHiro::textoPreco(PRECO, DECIMAL), texto);
    }

    // Traced cases: 2024-03-02 15:30:45 becomes "yyMMddhhmmss". Cards are left-padded with zeros
    // to 16 characters, and an empty card gives 16 zeros, while longer ones stay whole. Durations
    // are clamped to 00:00:00–23:59:59 (100000 s > 86399 s). A non-numeric nozzle gives 0, and an
    // unknown status letter gives an empty word.
    void conversoes()
    {
        QCOMPARE(CalculoHiro::textoRelogio(QDateTime(QDate(2024, 3, 2), QTime(15, 30, 45))), "240302153045");
        QCOMPARE(CalculoHiro::cartao("12345"), "0000000000012345");
        QCOMPARE(CalculoHiro::cartao(""), "0000000000000000");
        QCOMPARE(CalculoHiro::cartao("12345678901234567890"), "12345678901234567890");
        QCOMPARE(CalculoHiro::tempo(80), hora(0, 1, 20));
        QCOMPARE(CalculoHiro::tempo(100000), hora(23, 59, 59));
        QCOMPARE(CalculoHiro::tempo(-5), hora(0, 0));
        QCOMPARE(CalculoHiro::numeroBico("03"), 3);
        QCOMPARE(CalculoHiro::numeroBico("A"), 0);
        QCOMPARE(CalculoHiro::textoStatus('C'), "Espera");
        QCOMPARE(CalculoHiro::textoStatus('E'), "Bloqueado");
        QCOMPARE(CalculoHiro::textoStatus('X'), "");
    }

    // Worked rows, each with 10 litres. "F sem W" adds mil×1000000 to the final reading: 2×1000000
    // + 999999.99 = 2999999.99, and the previous reading is that minus 10. "nem W nem F" takes the
    // initial reading plus litres (1000.5 + 10 = 1010.5) and leaves ENCERRANTEL 0, so its previous
    // value is −10. In every row ENCERRANTEL_ANTERIOR equals ENCERRANTEL.
    void regraEncerrante_data()
    {
        QTest::addColumn<QString>("final");
        QTest::addColumn<QString>("inicial");
        QTest::addColumn<double>("litros");
        QTest::addColumn<qint64>("mil");
        QTest::addColumn<QList<double>>("colunas");   // ENCERRANTE, ENCERRANTEL, _ANTERIOR, L_ANTERIOR
        QTest::newRow("W e F") << "1234567,89" << "x" << 10.0 << qint64(3)
                               << QList<double>{1234567.89, 1234567.89, 1234557.89, 1234567.89};
        QTest::newRow("F sem W") << "999999,99" << "x" << 10.0 << qint64(2)
                                 << QList<double>{2999999.99, 999999.99, 2999989.99, 999999.99};
        QTest::newRow("nem W nem F") << "0" << "1000,5" << 10.0 << qint64(0) << QList<double>{1010.5, 0, -10, 0};
        QTest::newRow("W sem F") << " 1234567,89" << "1234500" << 10.0 << qint64(3)
                                 << QList<double>{1234510, 1234567.89, 1234557.89, 1234567.89};
        QTest::newRow("0,00 passa por F") << "0,00" << "x" << 10.0 << qint64(2)
                                          << QList<double>{2000000, 0, 1999990, 0};
    }
    // The four columns are compared as one list, so a failure prints all of them together.
    void regraEncerrante()
    {
        QFETCH(QString, final);
        QFETCH(QString, inicial);
        QFETCH(double, litros);
        QFETCH(qint64, mil);
        QFETCH(QList<double>, colunas);
        const auto e = CalculoHiro::regraEncerrante(final, inicial, litros, mil);
        QCOMPARE((QList<double>{e.ENCERRANTE, e.ENCERRANTEL, e.ENCERRANTE_ANTERIOR, e.ENCERRANTEL_ANTERIOR}), colunas);
    }

    // A final reading of "0" with an unreadable initial reading has nothing to fall back on, so
    // regraEncerrante throws Erro instead of returning.
    void inicialIlegivelSemF()
    {
        QVERIFY_THROWS_EXCEPTION(Erro, CalculoHiro::regraEncerrante("0", "abc", 10, 0));
    }

    // Each row gives the command letter, the scenario's answers and injected failures, and then
    // the expected RETORNO, Memo1 lines, journal calls, bookkeeping count and stored prices. The
    // memo line is linhaP followed by the price text from textoPreco.
    void comandoDePreco_data()
    {
        QTest::addColumn<QString>("COMANDO");
        QTest::addColumn<double>("DECIMAL");
        QTest::addColumn<QJsonObject>("hiro");
        QTest::addColumn<QJsonObject>("falhas");
        QTest::addColumn<QString>("RETORNO");
        QTest::addColumn<QStringList>("memo");
        QTest::addColumn<QStringList>("diario");
        QTest::addColumn<int>("escrituracoes");
        QTest::addColumn<QJsonObject>("precos");
        const QString linhaP = QString::fromUtf8("ALTERAÇÃO DE PREÇO BICO 003 Preço ");
        const QJsonObject nenhuma;
        // The scenario's default answer 115 ends the command with "None", one bookkeeping entry
        // and the price stored under "preco".
        QTest::newRow("P aceito") << "P" << 3.0 << nenhuma << nenhuma << "None" << QStringList{linhaP + "5899"}
                                  << QStringList{"SetPrecoBico numeroBico=3 valorBico=5899 resultado=115"} << 1
                                  << QJsonObject{{"03", QJsonObject{{"preco", 5.899}, {"precoNivel1", 0}, {"precoNivel2", 0}}}};
        // precoBico answers 3 instead, so the command ends with "ERRO" and the scenario keeps no
        // price.
        QTest::newRow("P código 3") << "P" << 3.0 << QJsonObject{{"precoBico", QJsonArray{3}}} << nenhuma << "ERRO"
                                    << QStringList{linhaP + "5899"}
                                    << QStringList{"SetPrecoBico numeroBico=3 valorBico=5899 resultado=3"} << 0 << nenhuma;
        // The concentrator refuses an empty price text.
        QTest::newRow("P DECIMAL 0") << "P" << 0.0 << nenhuma << nenhuma << "ERRO" << QStringList{linhaP}
                                     << QStringList{"SetPrecoBico numeroBico=3 valorBico=\"\" resultado=1"} << 0 << nenhuma;
        // The error is swallowed: the fueling read of the cycle replaces the read status.
        QTest::newRow("P com erro") << "P" << 3.0 << nenhuma << QJsonObject{{"SetPrecoBico", "excecao"}} << ""
                                    << QStringList{linhaP + "5899"} << QStringList{} << 0 << nenhuma;
        // Level commands go through SetPrecoBicoNivel with the level number and store into
        // precoNivel1/precoNivel2. Unlike the "P" row, they make no bookkeeping entry.
        QTest::newRow("nível 1") << "1" << 3.0 << nenhuma << nenhuma << "None"
                                 << QStringList{QString::fromUtf8("ALTERAÇÃO DE PREÇO NIVEL 1 BICO 003 Preço 5899")}
                                 << QStringList{"SetPrecoBicoNivel numeroBico=3 Nivel=1 valorBico=5899 resultado=115"} << 0
                                 << QJsonObject{{"03", QJsonObject{{"preco", 0}, {"precoNivel1", 5.899}, {"precoNivel2", 0}}}};
        // A thrown failure adds an "ERRO PREÇO" line to Memo1, makes no journal entry and leaves
        // RETORNO empty.
        QTest::newRow("nível 2 com erro")
            << "2" << 3.0 << nenhuma << QJsonObject{{"SetPrecoBicoNivel", "excecao"}} << ""
            << QStringList{QString::fromUtf8("ALTERAÇÃO DE PREÇO NIVEL 2 BICO 003 Preço 5899"),
                           QString::fromUtf8("ERRO PREÇO NIVEL 1 Falha simulada em SetPrecoBicoNivel")}
            << QStringList{} << 0 << nenhuma;
    }
    // The only nozzle in the scenario is "03". A single ProcessarHiro cycle runs the queued
    // command. Every row expects PROCESSADO "P", and price errors never reach the log file.
    void comandoDePreco()
    {
        QFETCH(QString, COMANDO);
        QFETCH(double, DECIMAL);
        QFETCH(QJsonObject, hiro);
        QFETCH(QJsonObject, falhas);
        QFETCH(QString, RETORNO);
        QFETCH(QStringList, memo);
        QFETCH(QStringList, diario);
        QFETCH(int, escrituracoes);
        QFETCH(QJsonObject, precos);
        cenario_.usar({{"bicos", QJsonObject{{"03", QJsonObject{}}}}, {"hiro", hiro}, {"falhas", falhas}});
        Posto p;
        p.comando(COMANDO, QStringLiteral("03"), 5.899, DECIMAL, QStringLiteral("003"));
        p.adaptador.ProcessarHiro();

        QCOMPARE(p.registro().PROCESSADO, "P");
        QCOMPARE(p.registro().RETORNO, RETORNO);
        QCOMPARE(linhasMemo(p.memo1), memo);
        QCOMPARE(chamadas(COMANDO == "P" ? "SetPrecoBico" : "SetPrecoBicoNivel"), diario);
        QCOMPARE(p.escrituracoes, escrituracoes);
        QCOMPARE(cenario_.precos(), precos);
        QCOMPARE(linhasDoLog(), QStringList());
    }

    // textos are the answers to successive meter reads, and leituras is how many reads are
    // expected.
    void encerrante_data()
    {
        QTest::addColumn<QJsonArray>("textos");
        QTest::addColumn<QJsonObject>("falhas");
        QTest::addColumn<double>("ENCERRANTE");
        QTest::addColumn<QString>("RETORNO");
        QTest::addColumn<int>("leituras");
        QTest::newRow("primeira leitura") << QJsonArray{"123456,78"} << QJsonObject{} << 123456.78 << "" << 1;
        // A reading of "0" is retried, but at most five reads are made, so the sixth answer "9" is
        // never read and ENCERRANTE stays 0.
        QTest::newRow("zero cinco vezes") << QJsonArray{"0", "0", "0", "0", "0", "9"} << QJsonObject{} << 0.0 << "" << 5;
        // An absent object five times leaves ENCERRANTE at −1.
        QTest::newRow("sem objeto cinco vezes")
            << QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), "9"} << QJsonObject{}
            << -1.0 << "" << 5;
        // An unreadable text counts as a retry, so the second read ("1,5") is taken.
        QTest::newRow("ilegível, depois válido") << QJsonArray{"abc", "1,5"} << QJsonObject{} << 1.5 << "" << 2;
    }
    // The "E" command for nozzle "05" must read nozzle number 5, which the journal's first line
    // shows.
    void encerrante()
    {
        QFETCH(QJsonArray, textos);
        QFETCH(QJsonObject, falhas);
        QFETCH(double, ENCERRANTE);
        QFETCH(QString, RETORNO);
        QFETCH(int, leituras);
        cenario_.usar({{"hiro", QJsonObject{{"encerrantes", textos}}}, {"falhas", falhas}});
        Posto p;
        p.comando(QStringLiteral("E"), QStringLiteral("05"));
        p.adaptador.ProcessarHiro();
        QCOMPARE(p.registro().PROCESSADO, "P");
        QCOMPARE(p.registro().ENCERRANTE, ENCERRANTE);
        QCOMPARE(p.registro().RETORNO, RETORNO);
        const QStringList lidas = chamadas("GetEncerrantesBico");
        QCOMPARE(lidas.size(), leituras);
        QVERIFY(lidas.isEmpty() || lidas.first().startsWith("GetEncerrantesBico numeroBico=5 "));
    }

    // A nonzero vPorta takes the serial path: the timeout is set to −1, then the link is tested,
    // and the result is shown in LabelPorta. The port wins even when an IP is set. With port 0 and
    // an IP, only the link test runs and the result goes to LabelIP. With neither, no call is
    // made.
    void conectar_data()
    {
        QTest::addColumn<int>("vPorta");
        QTest::addColumn<QString>("vIP");
        QTest::addColumn<QJsonObject>("cenario");
        QTest::addColumn<QString>("labelPorta");
        QTest::addColumn<QString>("labelIP");
        QTest::addColumn<QStringList>("diario");
        // The default link answer 2 leads to "CONECTADO"; this scenario answers 1, which leads to
        // "ERRO".
        const QJsonObject responde1{{"hiro", QJsonObject{{"testarComunicacao", QJsonArray{1}}}}};
        QTest::newRow("serial") << 3 << "10.0.0.9" << QJsonObject{} << "CONECTADO: COM3" << "..."
                                << QStringList{"PAF_ECF_COMMtimeout valor=-1", "TestarComunicacao resultado=2"};
        QTest::newRow("serial sem resposta") << 3 << "" << responde1 << "ERRO SERIAL" << "..."
                                             << QStringList{"PAF_ECF_COMMtimeout valor=-1", "TestarComunicacao resultado=1"};
        QTest::newRow("rede") << 0 << "10.0.0.9" << QJsonObject{} << "..." << "CONECTADO: 10.0.0.9"
                              << QStringList{"TestarComunicacao resultado=2"};
        QTest::newRow("rede sem resposta") << 0 << "10.0.0.9" << responde1 << "..." << "ERRO REDE"
                                           << QStringList{"TestarComunicacao resultado=1"};
        QTest::newRow("USB") << 0 << "" << QJsonObject{} << "..." << "..." << QStringList{};
    }
    // Both labels are preset to "..." so a label left untouched is visible. A single client object
    // is created whenever any call is made, and the link test writes nothing to Memo1.
    void conectar()
    {
        QFETCH(int, vPorta);
        QFETCH(QString, vIP);
        QFETCH(QJsonObject, cenario);
        QFETCH(QString, labelPorta);
        QFETCH(QString, labelIP);
        QFETCH(QStringList, diario);
        cenario_.usar(cenario);
        Posto p;
        p.estado.vPorta = vPorta;
        p.estado.vIP = vIP;
        p.estado.LabelPorta = p.estado.LabelIP = QStringLiteral("...");
        p.adaptador.ConectarHiro();
        QCOMPARE(p.estado.LabelPorta, labelPorta);
        QCOMPARE(p.estado.LabelIP, labelIP);
        QStringList feitas = chamadas("PAF_ECF_COMMtimeout") + chamadas("TestarComunicacao");
        QCOMPARE(feitas, diario);
        QCOMPARE(chamadas("ComunicacaoDelphi").size(), diario.isEmpty() ? 0 : 1);
        QCOMPARE(p.memo1.linhas(), 0);
    }

    // A concentrator that does not answer: the link test fails, every other call
    // raises; the cycle logs the read error, the status step tests the link again.
    void semComunicacao()
    {
        // Scenario "conexao" is 0 and an IP is set, so the status step's new link test switches
        // LabelIP to "ERRO REDE". Only the read error reaches the log file; the StatusBico error
        // appears in Memo1 only.
        cenario_.usar({{"conexao", 0}, {"abastecimentos", QJsonArray{abastecimento()}}});
        Posto p;
        p.estado.vIP = QStringLiteral("10.0.0.9");
        p.adaptador.ProcessarHiro();
        const QString erro = QString::fromUtf8("Sem comunicação com o concentrador (GetLeituraDeAbastecimento)");
        QCOMPARE(linhasMemo(p.memo1),
                 (QStringList{"Erro: " + erro,
                              QString::fromUtf8("@-Erro StatusBico Sem comunicação com o concentrador (GetStatusBico)")}));
        QCOMPARE(linhasDoLog(), QStringList{"-" + erro});
        QCOMPARE(p.estado.LabelIP, "ERRO REDE");
        QCOMPARE(p.linhasGravadas(), 0);
    }

    // The clock goes as "yyMMddhhmmss" of the local time.
    void textoDoRelogio()
    {
        // The clock call answers 115. The text is taken before and after the call, so a second
        // that ticks over during the call still passes.
        cenario_.usar({{"hiro", QJsonObject{{"relogio", QJsonArray{115}}}}});
        Posto p;
        const QString antes = CalculoHiro::textoRelogio(QDateTime::currentDateTime());
        p.adaptador.AjustaCalendarioHiro();
        const QString depois = CalculoHiro::textoRelogio(QDateTime::currentDateTime());
        const QStringList diario = chamadas("SetRelogioConcentrador");
        QVERIFY2(diario == QStringList{QStringLiteral("SetRelogioConcentrador dataEHora=%1 resultado=115").arg(antes)}
                     || diario == QStringList{QStringLiteral("SetRelogioConcentrador dataEHora=%1 resultado=115").arg(depois)},
                 qPrintable(diario.join('\n')));
    }

    // vIdentFid decides only whether the CARTAO column gets the padded card. Memo1 shows the card
    // in both rows.
    void abastecimentoGravado_data()
    {
        QTest::addColumn<bool>("identificado");
        QTest::addColumn<QString>("CARTAO");
        QTest::newRow("sem identificação") << false << "";
        QTest::newRow("identificado") << true << "0000000000012345";
    }
    // The expected Memo1 lines run: blank, header, card, R$, LT, PU, Canal, Data, Hora, then the
    // two storage lines. NRBICO "003" comes from bico "03", DATA is the fueling date at midnight,
    // and ENCERRANTE_ANTERIOR is 123456.78 − 10.
    void abastecimentoGravado()
    {
        QFETCH(bool, identificado);
        QFETCH(QString, CARTAO);
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento()}}});
        Posto p;
        p.estado.vIdentFid = identificado;
        p.adaptador.ProcessarHiro();

        QCOMPARE(linhasMemo(p.memo1),
                 (QStringList{"", "@- Lendo Abastecimento Hiro ", QString::fromUtf8("Cartão: 0000000000012345"),
                              "R$: 50,00", "LT: 10,000", "PU: 5,000", "Canal: 3", "Data: 15/03/2024", "Hora: 14:35:10",
                              QString::fromUtf8("@- Iniciando Gravação "), QString::fromUtf8("@- Gravação Bem Sucedida ")}));
        QCOMPARE(p.linhasGravadas(), 1);
        p.conferirLinha({{"NRBICO", "003"}, {"CANAL", "3"}, {"TOTAL_PAGAR", 50.0}, {"TOTAL_LITROS", 10.0},
                         {"PRECO_UNITARIO", 5.0}, {"PRECO_UNITARIO_A", 5.0}, {"TOTAL_LITROS_AJUSTADO", 10.0},
                         {"TEMPO", hora(0, 1, 20)}, {"DATA", QDateTime(QDate(2024, 3, 15), QTime(0, 0))},
                         {"HORA", QDateTime(QDate(2024, 3, 15), QTime(14, 35, 10))}, {"REGISTRO", 1234},
                         {"ST_FULL", "HR03 50,00"}, {"CARTAO", CARTAO}, {"ENCERRANTE", 123456.78},
                         {"ENCERRANTEL", 123456.78}, {"ENCERRANTE_ANTERIOR", 123446.78},
                         {"ENCERRANTEL_ANTERIOR", 123456.78}, {"INTEGRIDADE", 0}, {"CHECKSUM", 0}, {"RESULTADO", 0},
                         {"VL_CUSTO", 3.31}, {"DATA_CAPITURA", hoje()}});
        // Confirmed once, to the client object that read it.
        const QStringList leitura = chamadas("GetLeituraDeAbastecimento");
        QCOMPARE(leitura, QStringList{"GetLeituraDeAbastecimento registro=1234 numeroBico=3"});
        const QStringList diario = cenario_.diario();
        // The client name is the second word of the read's journal line. The confirmation must use
        // that same client, with leitura equal to that name from its ninth character on.
        const QString clienteLeitura = diario.filter(QStringLiteral("GetLeituraDeAbastecimento")).first().section(' ', 1, 1);
        QCOMPARE(diario.filter(QStringLiteral("SetConfirmacaoLeituraAbastecimento")),
                 QStringList{QStringLiteral("SetConfirmacaoLeituraAbastecimento %1 leitura=%2 registro=1234")
                                 .arg(clienteLeitura, clienteLeitura.mid(8))});
        QCOMPARE(linhasDoLog(), QStringList());
    }

    // A fueling without a card object, a record number that is no number, a huge duration.
    void abastecimentoSemCartao()
    {
        // Without a card object the card text is 16 zeros. The record "R-7" is stored as 0, and
        // 90000 s is clamped to 23:59:59.
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento(
                                              {}, {{"semCartao", true}, {"registro", "R-7"}, {"tempo", 90000}})}}});
        Posto p;
        p.estado.vIdentFid = true;
        p.adaptador.ProcessarHiro();
        // Index 2 of Memo1 is the card line, after the blank line and the header.
        QCOMPARE(linhasMemo(p.memo1).value(2), QString::fromUtf8("Cartão: 0000000000000000"));
        p.conferirLinha({{"CARTAO", "0000000000000000"}, {"REGISTRO", 0}, {"TEMPO", hora(23, 59, 59)}});
    }

    void dataDoAbastecimento_data()
    {
        QTest::addColumn<QString>("dataHora");
        QTest::addColumn<bool>("trocada");
        QTest::addColumn<QDateTime>("HORA");
        // Dates up to 01/01/2010, and texts that cannot be read, are replaced by today at
        // midnight, with two validation lines and one DataHora call. 02/01/2010 is kept as read.
        const QDateTime hojeZero = QDateTime(QDate::currentDate(), QTime(0, 0));
        QTest::newRow("31/12/2009") << "31/12/2009 14:00:00" << true << hojeZero;
        QTest::newRow("01/01/2010") << "01/01/2010 23:00:00" << true << hojeZero;
        QTest::newRow("02/01/2010") << "02/01/2010 08:00:00" << false << QDateTime(QDate(2010, 1, 2), QTime(8, 0));
        QTest::newRow("zero") << "zero" << true << hojeZero;
        QTest::newRow("ilegível") << "falha" << true << hojeZero;
    }
    // Memo1 index 7 is the first line after Canal, so the validation lines, when present, come
    // before "Data:".
    void dataDoAbastecimento()
    {
        QFETCH(QString, dataHora);
        QFETCH(bool, trocada);
        QFETCH(QDateTime, HORA);
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento({}, {{"dataHora", dataHora}})}}});
        Posto p;
        p.adaptador.ProcessarHiro();
        const QString hojeTexto = Regional::data(QDate::currentDate());
        const QStringList validacao = trocada ? QStringList{"@- Validando data " + hojeTexto, "@- data " + hojeTexto + " Validada"}
                                              : QStringList{};
        const QStringList linhas = linhasMemo(p.memo1);
        QCOMPARE(linhas.mid(7, validacao.size()), validacao);
        QCOMPARE(linhas.value(7 + validacao.size()), "Data: " + Regional::data(HORA.date()));
        QCOMPARE(p.linhasGravadas(), 1);
        p.conferirLinha({{"DATA", Regional::soData(HORA.date())}, {"HORA", HORA}});
        QCOMPARE(chamadas("DataHora").size(), trocada ? 1 : 0);
    }

    // Found already stored: the duplicate line and the confirmation; nothing stored twice.
    void abastecimentoDuplicado()
    {
        // The two fuelings are identical. The first cycle stores and confirms; Memo1 is cleared,
        // and the second cycle finds the equal row, so it writes the duplicate line at index 9
        // (right after Hora) and confirms again without storing.
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento(), abastecimento()}}});
        Posto p;
        p.adaptador.ProcessarHiro();
        p.memo1.limpar();
        p.adaptador.ProcessarHiro();
        QCOMPARE(linhasMemo(p.memo1).mid(9),
                 QStringList{QString::fromUtf8("@- Existe Registro Igual no Banco e Será Apagado no Concentrador ")});
        QCOMPARE(p.linhasGravadas(), 1);
        QCOMPARE(chamadas("SetConfirmacaoLeituraAbastecimento").size(), 2);
    }

    // An insert that fails is not confirmed: the same fueling is offered and stored next cycle.
    void insercaoQueFalha()
    {
        // The trigger aborts every insert into BICOSABAST. The fueling is left unconfirmed, so the
        // concentrator offers it again after the trigger is dropped: two reads, one row, one
        // confirmation.
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento()}}});
        Posto p;
        p.banco.executar(QStringLiteral(
            "create trigger recusa before insert on BICOSABAST begin select raise(abort, 'disco cheio'); end"));
        p.adaptador.ProcessarHiro();
        QVERIFY2(linhasMemo(p.memo1).last().startsWith("@- Erro ao Gravar "), qPrintable(p.memo1.texto()));
        QCOMPARE(chamadas("SetConfirmacaoLeituraAbastecimento").size(), 0);

        p.banco.executar(QStringLiteral("drop trigger recusa"));
        p.adaptador.ProcessarHiro();
        QCOMPARE(p.linhasGravadas(), 1);
        QCOMPARE(chamadas("GetLeituraDeAbastecimento").size(), 2);
        QCOMPARE(chamadas("SetConfirmacaoLeituraAbastecimento").size(), 1);
    }

    // A fueling of amount zero is confirmed and dropped with its raw text in the log
    // file, so the one after it is read and stored.
    void valorZero()
    {
        // One fueling is handled per cycle. The zero-amount one is confirmed and logged in the
        // first cycle, and record 2 is stored in the second, which makes two confirmations in all.
        cenario_.usar({{"abastecimentos",
                        QJsonArray{abastecimento({{"valor", 0}, {"registro", 1}, {"textoBruto", "HR03 0,00"}}),
                                   abastecimento({{"registro", 2}})}}});
        Posto p;
        p.adaptador.ProcessarHiro();
        QCOMPARE(p.linhasGravadas(), 0);
        QCOMPARE(linhasDoLog(), QStringList{"-Abastecimento sem valor descartado: HR03 0,00"});
        p.adaptador.ProcessarHiro();
        QCOMPARE(p.linhasGravadas(), 1);
        p.conferirLinha({{"REGISTRO", 2}});
        QCOMPARE(chamadas("SetConfirmacaoLeituraAbastecimento").size(), 2);
    }

    // A failing read, or a member of the fueling that cannot be read: "Erro: " on Memo1,
    // the message in the log file, nothing stored or confirmed, the states still written.
    void erroDeLeitura_data()
    {
        // funcao names the call that throws: the read itself, or TextoCompleto while the fueling's
        // members are read.
        QTest::addColumn<QString>("funcao");
        QTest::newRow("leitura") << "GetLeituraDeAbastecimento";
        QTest::newRow("membro") << "TextoCompleto";
    }
    void erroDeLeitura()
    {
        QFETCH(QString, funcao);
        // Status 'O' for position 1 shows that the status step still runs after the read error and
        // writes "ABASTEC".
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento()}},
                       {"falhas", QJsonObject{{funcao, "excecao"}}},
                       {"hiro", QJsonObject{{"status", QJsonArray{'O'}}}}});
        Posto p;
        p.adaptador.ProcessarHiro();
        QCOMPARE(linhasMemo(p.memo1).last(), "Erro: Falha simulada em " + funcao);
        QCOMPARE(linhasDoLog(), QStringList{"-Falha simulada em " + funcao});
        QCOMPARE(p.linhasGravadas(), 0);
        QCOMPARE(chamadas("SetConfirmacaoLeituraAbastecimento").size(), 0);
        QCOMPARE(p.statusBicosap(1), "ABASTEC");
    }

    // With an empty scenario nothing is offered, so Memo1 stays empty and no log file is created.
    // The 6 comes from the station database's nozzles, one status client each.
    void semAbastecimento()
    {
        cenario_.usar({});
        Posto p;
        p.adaptador.ProcessarHiro();
        QCOMPARE(p.memo1.linhas(), 0);
        QVERIFY(!QFile::exists(LogAutomacao::caminho()));
        // One client object for the read and one per nozzle, each released.
        const QStringList criados = cenario_.diario().filter(QRegularExpression("^ComunicacaoDelphi "));
        QCOMPARE(criados.size(), 1 + 6);
        for (const QString& l : criados)
            QVERIFY2(l.endsWith(" vivos=0") || l.endsWith(" vivos=1"), qPrintable(l));
    }

    // L, O, D, C and E map to their words. 'X' and 0 give an empty word, positions past the list
    // read as "Livre", and position 7 keeps its old "x".
    void status_data()
    {
        QTest::addColumn<QJsonArray>("codigos");
        QTest::addColumn<QStringList>("palavras");   // positions 1 to 6
        QTest::newRow("L O D") << QJsonArray{'L', 'O', 'D'}
                               << QStringList{"Livre", "ABASTEC", "Falha", "Livre", "Livre", "Livre"};
        QTest::newRow("C E, desconhecido") << QJsonArray{'C', 'E', 'X', 0}
                                           << QStringList{"Espera", "Bloqueado", "", "", "Livre", "Livre"};
    }
    // Marking every BICOSAP status as 'x' first shows exactly which positions the cycle wrote.
    void status()
    {
        QFETCH(QJsonArray, codigos);
        QFETCH(QStringList, palavras);
        cenario_.usar({{"hiro", QJsonObject{{"status", codigos}}}});
        Posto p;
        p.banco.executar(QStringLiteral("update BICOSAP set status='x'"));
        p.adaptador.ProcessarHiro();
        QStringList lidas;
        for (int posicao = 1; posicao <= 7; ++posicao)
            lidas << p.statusBicosap(posicao);
        QCOMPARE(lidas, palavras + QStringList{"x"});
        QCOMPARE(chamadas("GetStatusBico").size(), 6);
    }

    // With BICOS emptied, the status step makes no calls and writes nothing to Memo1.
    void statusSemBicos()
    {
        cenario_.usar({});
        Posto p;
        p.banco.executar(QStringLiteral("delete from BICOS"));
        p.adaptador.ProcessarHiro();
        QCOMPARE(chamadas("GetStatusBico").size(), 0);
        QCOMPARE(p.memo1.linhas(), 0);
    }

    // A status call failing at position 2 of 4: one line, a new link test, 3 and 4 untouched.
    void statusComErro()
    {
        // The second GetStatusBico call fails. Nozzles past position 4 are removed, so positions 3
        // and 4 keeping "x" proves the loop stops at the failure. The new link test, answering 2,
        // sets LabelIP to connected.
        cenario_.usar({{"hiro", QJsonObject{{"status", QJsonArray{'O', 'O', 'O', 'O'}},
                                            {"falhaNaChamada", QJsonObject{{"GetStatusBico", 2}}}}}});
        Posto p;
        p.estado.vIP = QStringLiteral("10.0.0.9");
        p.banco.executar(QStringLiteral("delete from BICOS where POSICAO_ST_CONCENTRADOR > 4"));
        p.banco.executar(QStringLiteral("update BICOSAP set status='x'"));
        p.adaptador.ProcessarHiro();
        QCOMPARE(linhasMemo(p.memo1), QStringList{"@-Erro StatusBico Falha simulada em GetStatusBico"});
        QCOMPARE((QStringList{p.statusBicosap(1), p.statusBicosap(2), p.statusBicosap(3), p.statusBicosap(4)}),
                 (QStringList{"ABASTEC", "x", "x", "x"}));
        QCOMPARE(chamadas("TestarComunicacao"), QStringList{"TestarComunicacao resultado=2"});
        QCOMPARE(p.estado.LabelIP, "CONECTADO: 10.0.0.9");
    }
};

// QTEST_MAIN supplies main and runs every slot. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_MAIN(TstAdaptadorHiro)
#include "tst_adaptadorhiro.moc"
