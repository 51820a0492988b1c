// The Companytec adapter's link, clock and poll cycle against the stand-in library
// and a real station database.
#include "adapters/companytec/AdaptadorCompanytec.h"
#include "base/Regional.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "CenarioSimulador.h"
#include "PostoAdaptador.h"

class TstAdaptadorCompanytec : public QObject {
    Q_OBJECT

    CenarioSimulador cenario_;

    // The stand-in found beside the executable, unless another folder is given.
    using Posto = PostoCompanytec;

    // The 42 BICOSAP status words by position.
    static QStringList statusBicosap(Posto& p)
    {
        QStringList r;
        // Positions are 1-based, so index 0 of the result is position 1; tests read value(0) for
        // the first nozzle position.
        for (int posicao = 1; posicao <= DllCompanytec::Posicoes; ++posicao)
            r << p.statusBicosap(posicao);
        return r;
    }
    // Gives the time-of-day value that TEMPO and HORA columns are compared against; hora(0, 1, 20)
    // matches the default fueling's "00:01:20" duration.
    static QDateTime hora(int h, int m, int s = 0) { return Regional::horaDoDia(QTime(h, m, s)); }
    // Fuelings waiting in the station folder's pending file.
    static qsizetype pendentes() { return AbastecimentosPendentes(AbastecimentosPendentes::arquivoPadrao()).pendentes().size(); }

    // The nozzles a scenario's concentrator has (others are "Bico inválido").
    static QJsonObject bicos(const QStringList& codigos)
    {
        QJsonObject r;
        // An empty object declares the nozzle with no price or totalizer of its own; it only needs
        // to exist in the concentrator.
        for (const QString& c : codigos)
            r.insert(c, QJsonObject{});
        return r;
    }

    // One fueling of a scenario, on nozzle '02' (station nozzle 002) unless changed.
    static QJsonObject abastecimento(QJsonObject mudancas = {})
    {
        // The default fueling carries the flag bytes and card that an identified read returns; the
        // unidentified read ignores the card.
        QJsonObject a{{"bico", "02"},       {"valor", 100.0},      {"litros", 16.669},
                      {"precoUnitario", 5.999}, {"duracao", "00:01:20"}, {"data", "15/03/2024"},
                      {"hora", "14:35"},    {"textoBruto", "CT02 0100000 16669 5999"},
                      {"registro", 1234},   {"encerrante", 123456.78}, {"integridade", 1},
                      {"checksum", 0},      {"resultado", 1},      {"cartao", "0000000000001234"}};
        // Keys in mudancas replace the defaults one by one; e.g. {{"data", "00/00/0000"}} changes
        // only the date.
        for (auto it = mudancas.begin(); it != mudancas.end(); ++it)
            a[it.key()] = it.value();
        return a;
    }

private slots:

    void comandoDePreco_data()
    {
        QTest::addColumn<QString>("COMANDO");
        QTest::addColumn<QString>("BICO");
        QTest::addColumn<double>("PRECO");
        QTest::addColumn<int>("resultado");
        QTest::addColumn<QString>("RETORNO");
        QTest::addColumn<QStringList>("linhas");
        QTest::addColumn<int>("escrituracoes");
        QTest::addColumn<QJsonObject>("precos");   // the stand-in's prices afterwards
        QTest::newRow("P aceito") << "P" << "0A" << 5.899 << 1 << "None"
                                  << QStringList{"SetPrice bico=0A preco=5.899 decimais=3 resultado=1"} << 1
                                  << QJsonObject{{"0A", QJsonObject{{"preco", 5.899}, {"precoNivel1", 0}, {"precoNivel2", 0}}}};
        // Result 7 leaves RETORNO empty, skips the bookkeeping, and records no price.
        QTest::newRow("P código 7") << "P" << "01" << 5.899 << 7 << ""
                                    << QStringList{"SetPrice bico=01 preco=5.899 decimais=3 resultado=7"} << 0
                                    << QJsonObject{};
        // A nozzle code like "G1" never reaches the library: no journal line, RETORNO "Erro
        // String".
        QTest::newRow("P bico G1") << "P" << "G1" << 5.899 << 1 << "Erro String" << QStringList{} << 0 << QJsonObject{};
        // Level prices go to AlteraPrecoNivel as an integer at 3 decimals: 5.999 × 1000 = 5999.
        // The bookkeeping count stays 0 even when this succeeds.
        QTest::newRow("nível 1") << "1" << "02" << 5.999 << 1 << "None"
                                 << QStringList{"AlteraPrecoNivel bico=02 preco=5999 decimais=3 nivel=1 resultado=1"} << 0
                                 << QJsonObject{{"02", QJsonObject{{"preco", 0}, {"precoNivel1", 5.999}, {"precoNivel2", 0}}}};
        // The level price goes at the command's decimal places: the concentrator gets 5,900, not 0,059.
        QTest::newRow("nível 2, 5,900") << "2" << "02" << 5.9 << 1 << "None"
                                        << QStringList{"AlteraPrecoNivel bico=02 preco=5900 decimais=3 nivel=2 resultado=1"} << 0
                                        << QJsonObject{{"02", QJsonObject{{"preco", 0}, {"precoNivel1", 0}, {"precoNivel2", 5.9}}}};
        QTest::newRow("nível 2, código 3") << "2" << "02" << 6.0 << 3 << QString::fromUtf8("Caracter modo inválido")
                                           << QStringList{"AlteraPrecoNivel bico=02 preco=6000 decimais=3 nivel=2 resultado=3"} << 0
                                           << QJsonObject{};
        QTest::newRow("nível bico G1") << "2" << "G1" << 5.9 << 1 << "Erro String" << QStringList{} << 0 << QJsonObject{};
    }
    // The 3 passed to comando is DECIMAL. The scenario declares only the row's nozzle and a single
    // status code 0.
    void comandoDePreco()
    {
        QFETCH(QString, COMANDO);
        QFETCH(QString, BICO);
        QFETCH(double, PRECO);
        QFETCH(int, resultado);
        QFETCH(QString, RETORNO);
        QFETCH(QStringList, linhas);
        QFETCH(int, escrituracoes);
        QFETCH(QJsonObject, precos);
        cenario_.usar({{"resultadosPreco", QJsonArray{resultado}}, {"status", QJsonArray{0}}, {"bicos", bicos({BICO})}});
        Posto p;
        p.comando(COMANDO, BICO, PRECO, 3);
        p.adaptador.ProcessarCompanyTec();

        // The queue's record is read after the cycle: PROCESSADO is "P" in every row, refused ones
        // included.
        const RegistroComando r = *p.fila.registro();
        QCOMPARE(r.PROCESSADO, "P");
        QCOMPARE(r.RETORNO, RETORNO);
        QCOMPARE(p.escrituracoes, escrituracoes);
        // The journal is compared whole, so only the price call may appear in it.
        QCOMPARE(cenario_.diario(), linhas);
        QCOMPARE(cenario_.precos(), precos);
    }

    void abastecimentoGravado_data()
    {
        QTest::addColumn<bool>("identificado");
        QTest::addColumn<QJsonObject>("lido");
        QTest::addColumn<QStringList>("linhas");
        QTest::addColumn<QVariantMap>("colunas");
        // DATA_CAPITURA must be today at midnight; only the unidentified row checks it, since the
        // identified row's map has no such key.
        const QDateTime hoje = Regional::soData(QDate::currentDate());
        // The scenario's card is not stored without attendant identification.
        QTest::newRow("sem identificação")
            << false << abastecimento()
            << QStringList{"", "@- Lendo Abastecimento ", "R$: 100,00", "LT: 16,669", "PU: 5,999", "Canal: 02",
                           "Data: 15/03/2024", "Hora: 14:35", "@- Iniciando Gravação ", "@- Gravação Bem Sucedida "}
            << QVariantMap{{"NRBICO", "002"}, {"TOTAL_PAGAR", 100.0}, {"ST_FULL", "CT02 0100000 16669 5999"},
                           {"TOTAL_LITROS", 16.669}, {"PRECO_UNITARIO", 5.999}, {"PRECO_UNITARIO_A", 5.999},
                           {"TEMPO", hora(0, 1, 20)}, {"CANAL", "02"},
                           {"DATA", QDateTime(QDate(2024, 3, 15), QTime(0, 0))}, {"HORA", hora(14, 35)},
                           {"REGISTRO", 1234}, {"ENCERRANTE", 123456.78}, {"ENCERRANTEL", 123456.78},
                           {"ENCERRANTE_ANTERIOR", 123440.111}, {"ENCERRANTEL_ANTERIOR", 123440.111},
                           {"INTEGRIDADE", 1}, {"CHECKSUM", 0}, {"RESULTADO", 1}, {"CARTAO", ""},
                           {"TOTAL_LITROS_AJUSTADO", 16.672}, {"CUPOM_SN", 0}, {"VL_CUSTO", 5.12},
                           {"DATA_CAPITURA", hoje}};
        // Nozzle 04 (station 004, MIL 1); flag bytes other than 1 still store 1.
        QTest::newRow("identificado")
            << true
            << abastecimento({{"bico", "04"}, {"valor", 1234.5}, {"litros", 308.7}, {"precoUnitario", 3.999},
                              {"duracao", "00:12:50"}, {"data", "16/03/2024"}, {"hora", "09:15"},
                              {"textoBruto", "CT04"}, {"registro", 77}, {"encerrante", 999999.99},
                              {"integridade", 0}, {"checksum", 5}, {"resultado", 0},
                              {"cartao", "0000000000005678"}})
            << QStringList{"", "@- Lendo Abastec. com IDF ", "Cartão: 0000000000005678", "R$: 1.234,50",
                           "LT: 308,700", "PU: 3,999", "Canal: 04", "Data: 16/03/2024", "Hora: 09:15",
                           "@- Iniciando Gravação ", "@- Gravação Bem Sucedida "}
            << QVariantMap{{"NRBICO", "004"}, {"TOTAL_PAGAR", 1234.5}, {"ST_FULL", "CT04"},
                           {"TOTAL_LITROS", 308.7}, {"PRECO_UNITARIO", 3.999}, {"TEMPO", hora(0, 12, 50)},
                           {"CANAL", "04"}, {"DATA", QDateTime(QDate(2024, 3, 16), QTime(0, 0))},
                           {"HORA", hora(9, 15)}, {"REGISTRO", 77}, {"ENCERRANTE", 1999999.99},
                           {"ENCERRANTEL", 999999.99}, {"ENCERRANTE_ANTERIOR", 1999691.29},
                           {"ENCERRANTEL_ANTERIOR", 999691.29}, {"INTEGRIDADE", 0}, {"CHECKSUM", 1},
                           {"RESULTADO", 0}, {"CARTAO", "0000000000005678"}, {"TOTAL_LITROS_AJUSTADO", 308.703},
                           {"VL_CUSTO", 3.31}};
    }
    void abastecimentoGravado()
    {
        QFETCH(bool, identificado);
        QFETCH(QJsonObject, lido);
        QFETCH(QStringList, linhas);
        QFETCH(QVariantMap, colunas);
        cenario_.usar({{"abastecimentos", QJsonArray{lido}}});
        Posto p;
        // vIdentFid chooses the identified read (LeAbastecimentoFid2, as erroDeLeitura_data shows)
        // instead of LeAbastecimento.
        p.estado.vIdentFid = identificado;
        p.adaptador.ProcessarCompanyTec();

        // Time stamps show as "@", so the Memo1 lines compare without the clock.
        QCOMPARE(linhasMemo(p.memo1), linhas);
        QCOMPARE(p.linhasGravadas(), 1);
        // Worked values: ENCERRANTE_ANTERIOR = 123456.78 − 16.669 = 123440.111. In the identified
        // row ENCERRANTEL_ANTERIOR = 999999.99 − 308.7 = 999691.29, and the ENCERRANTE pair is
        // those values plus 1000000.
        p.conferirLinha(colunas);
        // A good storing writes nothing to the automation log.
        QCOMPARE(linhasDoLog(), QStringList());
    }

    // The same fueling read twice is stored once.
    void abastecimentoDuplicado()
    {
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento(), abastecimento()}}});
        Posto p;
        // The first cycle stores the first copy; Memo1 is then cleared so only the second read's
        // lines remain.
        p.adaptador.ProcessarCompanyTec();
        p.memo1.limpar();
        p.adaptador.ProcessarCompanyTec();
        // The first 8 lines are a blank, the read header and the six details (R$, LT, PU, Canal,
        // Data, Hora). The duplicate notice is the only line after them, with no "Iniciando
        // Gravação".
        QCOMPARE(linhasMemo(p.memo1).mid(8), QStringList{"@- Existe Registro Igual no Banco "});
        QCOMPARE(p.linhasGravadas(), 1);
    }

    void dataDoAbastecimento_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("validacao");   // lines between "Canal: " and "Data: "
        QTest::addColumn<QString>("mostrada");
        QTest::addColumn<QStringList>("arquivo");
        // hoje is the text form the Memo1 lines use, while the stored DATA is compared as a date
        // at midnight.
        const QString hoje = Regional::data(QDate::currentDate());
        const QStringList trocada{"@- Validando data " + hoje, "@- data " + hoje + " Validada"};
        // "00/00/0000" and "01/01/2010" are replaced by today, with two validation lines.
        // "02/01/2010" is kept as read.
        QTest::newRow("zerada") << "00/00/0000" << trocada << hoje << QStringList{};
        QTest::newRow("01/01/2010") << "01/01/2010" << trocada << hoje << QStringList{};
        QTest::newRow("02/01/2010") << "02/01/2010" << QStringList{} << "02/01/2010" << QStringList{};
        // An unreadable date is kept; the storing refuses it before the duplicate check,
        // and it goes to the quarantine.
        QTest::newRow("ilegível") << "31/02/2024" << QStringList{} << "31/02/2024"
                                  << QStringList{"-Abastecimento Seria Gravado Mas Não Foi, '31/02/2024' não é uma data "
                                                 "válida Registro: 1234",
                                                 "-Abastecimento em Quarentena: '31/02/2024' não é uma data "
                                                 "válida ST_FULL: CT02 0100000 16669 5999"};
    }
    void dataDoAbastecimento()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, validacao);
        QFETCH(QString, mostrada);
        QFETCH(QStringList, arquivo);
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento({{"data", data}})}}});
        Posto p;
        p.adaptador.ProcessarCompanyTec();

        const QStringList linhas = linhasMemo(p.memo1);
        // Indexes 0 to 5 are the blank, the header, R$, LT, PU and Canal, so validation lines
        // start at 6.
        QCOMPARE(linhas.mid(6, validacao.size()), validacao);
        // The Data line follows the validation lines: index 6 with none, 8 with the two
        // replacement lines.
        QCOMPARE(linhas.value(6 + validacao.size()), "Data: " + mostrada);
        QCOMPARE(linhasDoLog(), arquivo);
        // A row is stored unless the log holds the refusal and quarantine lines.
        QCOMPARE(p.linhasGravadas(), arquivo.isEmpty() ? 1 : 0);
        if (arquivo.isEmpty())
            QCOMPARE(p.banco.consultar(QStringLiteral("select DATA from BICOSABAST")).campoDataHora(QStringLiteral("DATA")),
                     Regional::soData(Regional::lerData(mostrada)));
    }

    // Canal "00" is no fueling: nothing shown, stored or written; the status step runs.
    void semAbastecimento_data()
    {
        QTest::addColumn<bool>("identificado");
        QTest::newRow("sem identificação") << false;
        QTest::newRow("identificado") << true;
    }
    void semAbastecimento()
    {
        QFETCH(bool, identificado);
        // No fuelings in the scenario; status code 4 gives position 1 the word "ABASTEC".
        cenario_.usar({{"status", QJsonArray{4}}});
        Posto p;
        p.estado.vIdentFid = identificado;
        p.adaptador.ProcessarCompanyTec();
        QCOMPARE(p.memo1.linhas(), 0);
        QCOMPARE(p.linhasGravadas(), 0);
        // The log file is not even created when nothing is read.
        QVERIFY(!QFile::exists(LogAutomacao::caminho()));
        QCOMPARE(statusBicosap(p).value(0), "ABASTEC");
    }

    // A fueling of amount 0 and litres 0 is shown but, like none, neither stored nor
    // written (with litres it is quarantined: tst_quarentena).
    void valorZero()
    {
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento({{"valor", 0}, {"litros", 0}})}}});
        Posto p;
        p.adaptador.ProcessarCompanyTec();
        // Eight lines: the blank, the header and six details, with no storing lines after them.
        QCOMPARE(linhasMemo(p.memo1).size(), 8);
        QCOMPARE(linhasMemo(p.memo1).value(2), "R$: 0,00");
        QCOMPARE(p.linhasGravadas(), 0);
        QVERIFY(!QFile::exists(LogAutomacao::caminho()));
        QCOMPARE(pendentes(), 0);
        // A zero fueling with zero litres is not quarantined either.
        QVERIFY(AbastecimentosPendentes().quarentena().isEmpty());
    }

    // A failing library read: the reading guard's line, then the closing log step's.
    void erroDeLeitura_data()
    {
        QTest::addColumn<bool>("identificado");
        QTest::addColumn<QString>("funcao");
        QTest::newRow("sem identificação") << false << "LeAbastecimento";
        QTest::newRow("identificado") << true << "LeAbastecimentoFid2";
    }
    void erroDeLeitura()
    {
        QFETCH(bool, identificado);
        QFETCH(QString, funcao);
        // The chosen read function throws. Status code 3 lets the test see that the status step
        // still runs afterwards ("Concluiu").
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento()}},
                       {"falhas", QJsonObject{{funcao, "excecao"}}},
                       {"status", QJsonArray{3}}});
        Posto p;
        p.estado.vIdentFid = identificado;
        p.adaptador.ProcessarCompanyTec();
        const QString erro = "Falha simulada em " + funcao;
        // "Registro: 0" because nothing was read. The second line comes from the cycle's closing
        // log step.
        QCOMPARE(linhasDoLog(), (QStringList{"-Erro Ler Abastecimento, " + erro + " Registro: 0", "-" + erro}));
        QCOMPARE(p.memo1.linhas(), 0);
        QCOMPARE(p.linhasGravadas(), 0);
        QCOMPARE(statusBicosap(p).value(0), "Concluiu");
    }

    // Every position's word goes to BICOSAP; the link is reopened after each position
    // until one reports a usable state.
    void status_data()
    {
        QTest::addColumn<QJsonArray>("codigos");
        QTest::addColumn<QStringList>("inicio");   // the first positions' words; the rest "Livre"
        QTest::addColumn<int>("reaberturas");
        QJsonArray falhas;
        QStringList todasFalha;
        for (int i = 0; i < DllCompanytec::Posicoes; ++i) {
            falhas.append(2);
            todasFalha << "Falha";
        }
        // Every position reports code 2: every word is "Falha", and the link is reopened once per
        // position.
        QTest::newRow("todas em falha") << falhas << todasFalha << DllCompanytec::Posicoes;
        // Unknown code 9 at position 1 has no earlier word to repeat, so it stores "". Position 2
        // (code 0, "Livre") is usable, so only one reopening happens.
        QTest::newRow("código desconhecido na 1") << QJsonArray{9, 0, 3} << QStringList{"", "Livre", "Concluiu"} << 1;
        // Codes 2, 2, 9 leave positions 1 to 3 in "Falha" (9 repeats the previous word), giving 3
        // reopenings until code 1 ("Pronto"). Later unknown 7 repeats "ABASTEC".
        QTest::newRow("desconhecido repete a anterior")
            << QJsonArray{2, 2, 9, 1, 2, 6, 5, 4, 7}
            << QStringList{"Falha", "Falha", "Falha", "Pronto", "Falha", "Espera", "Bloqueado", "ABASTEC", "ABASTEC"}
            << 3;
        QTest::newRow("todas usáveis") << QJsonArray{0, 1} << QStringList{"Livre", "Pronto"} << 0;
    }
    void status()
    {
        QFETCH(QJsonArray, codigos);
        QFETCH(QStringList, inicio);
        QFETCH(int, reaberturas);
        cenario_.usar({{"status", codigos}});
        Posto p;
        // An address is set so each reopening is journaled as InicializaSocket with an ip.
        p.estado.vIP = QStringLiteral("10.0.0.9");
        // Every row is first set to 'x', so each expected word proves its row was written.
        p.banco.executar(QStringLiteral("update BICOSAP set status='x'"));
        p.adaptador.ProcessarCompanyTec();

        QStringList esperado = inicio;
        // Positions past the scenario's codes are expected as "Livre".
        while (esperado.size() < DllCompanytec::Posicoes)
            esperado << "Livre";
        QCOMPARE(statusBicosap(p), esperado);
        QCOMPARE(cenario_.diario().filter(QStringLiteral("InicializaSocket")).size(), reaberturas);
        QCOMPARE(p.memo1.linhas(), 0);
    }

    // A status step that cannot write: the guard's line on Memo1, then the link is reopened.
    void statusSemBanco()
    {
        cenario_.usar({});
        Posto p;
        p.estado.vIP = QStringLiteral("10.0.0.9");
        // With the connection closed, writing the BICOSAP words fails inside the status step.
        p.dm.Conexao.desconectar();
        p.adaptador.ProcessarCompanyTec();
        QCOMPARE(p.memo1.linhas(), 1);
        // The guard's line is a time stamp, "-", then a message that starts with a non-space
        // character.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d-\\S"))
                     .match(p.memo1.texto()).hasMatch(),
                 qPrintable(p.memo1.texto()));
        // The journal holds only the reopening, closing first and then opening the socket.
        QCOMPARE(cenario_.diario(), (QStringList{"FechaSocket", "InicializaSocket ip=10.0.0.9 resultado=1"}));
    }

    void encerrante_data()
    {
        QTest::addColumn<QJsonArray>("respostas");
        QTest::addColumn<double>("ENCERRANTE");
        QTest::newRow("primeira resposta") << QJsonArray{"(0100123456789F)"} << 123456.78;
        // An answer with invalid digits is retried, and the next valid answer gives 1.5.
        QTest::newRow("dígitos inválidos, depois válida") << QJsonArray{"(0100ab345678C1)", "(01000000015031)"} << 1.5;
        // After five answers without a parenthesis the adapter gives up with −1; the sixth, valid
        // answer is never used.
        QTest::newRow("cinco sem parêntese") << QJsonArray{"x", "x", "x", "x", "x", "(0100123456789F)"} << -1.0;
        // Five zero answers give 0; the sixth answer is not read.
        QTest::newRow("sempre zero") << QJsonArray{"(01000000000000)", "(01000000000000)", "(01000000000000)", "(01000000000000)",
                                                   "(01000000000000)", "(0100123456789F)"}
                                     << 0.0;
    }
    void encerrante()
    {
        QFETCH(QJsonArray, respostas);
        QFETCH(double, ENCERRANTE);
        cenario_.usar({{"respostasEncerrante", respostas}, {"status", QJsonArray{0}}, {"bicos", bicos({"01"})}});
        Posto p;
        p.comando(QStringLiteral("E"), QStringLiteral("01"));
        p.adaptador.ProcessarCompanyTec();
        const RegistroComando r = *p.fila.registro();
        QCOMPARE(r.PROCESSADO, "P");
        QCOMPARE(r.ENCERRANTE, ENCERRANTE);
        // RETORNO stays empty in every row, even the −1 case.
        QCOMPARE(r.RETORNO, "");
    }

    void conectar_data()
    {
        QTest::addColumn<int>("vPorta");
        QTest::addColumn<QString>("vIP");
        QTest::addColumn<QJsonObject>("cenario");
        QTest::addColumn<QString>("labelPorta");
        QTest::addColumn<QString>("labelIP");
        QTest::addColumn<QStringList>("linhas");
        // vPorta 3 selects the serial link: close, open port 3, then Comunica; the label reads
        // "CONECTADO: COM3".
        QTest::newRow("serial") << 3 << "10.0.0.9" << QJsonObject{} << "CONECTADO: COM3" << ""
                                << QStringList{"FechaSerial", "InicializaSerial porta=3 resultado=1", "Comunica resultado=1"};
        // A failed serial open stops before Comunica.
        QTest::newRow("serial falha") << 3 << "" << QJsonObject{{"conexao", 0}} << "ERRO SERIAL" << ""
                                      << QStringList{"FechaSerial", "InicializaSerial porta=3 resultado=0"};
        // vPorta 0 with an address selects the network link.
        QTest::newRow("rede") << 0 << "10.0.0.9" << QJsonObject{} << "" << "CONECTADO: 10.0.0.9"
                              << QStringList{"FechaSocket", "InicializaSocket ip=10.0.0.9 resultado=1"};
        QTest::newRow("rede falha") << 0 << "10.0.0.9" << QJsonObject{{"conexao", 0}} << "" << "ERRO REDE"
                                    << QStringList{"FechaSocket", "InicializaSocket ip=10.0.0.9 resultado=0"};
        // The thrown message is appended to the network label, and only the close is journaled.
        QTest::newRow("rede com erro") << 0 << "10.0.0.9"
                                       << QJsonObject{{"falhas", QJsonObject{{"InicializaSocket", "excecao"}}}} << ""
                                       << "ERRO REDE Falha simulada em InicializaSocket"
                                       << QStringList{"FechaSocket"};
        // vPorta 0 and no address: no library call at all, and both labels stay empty.
        QTest::newRow("USB") << 0 << "" << QJsonObject{} << "" << "" << QStringList{};
    }
    void conectar()
    {
        QFETCH(int, vPorta);
        QFETCH(QString, vIP);
        QFETCH(QJsonObject, cenario);
        QFETCH(QString, labelPorta);
        QFETCH(QString, labelIP);
        QFETCH(QStringList, linhas);
        cenario_.usar(cenario);
        Posto p;
        p.estado.vPorta = vPorta;
        p.estado.vIP = vIP;
        p.adaptador.ConectarCompanyTec();
        QCOMPARE(p.estado.LabelPorta, labelPorta);
        QCOMPARE(p.estado.LabelIP, labelIP);
        QCOMPARE(cenario_.diario(), linhas);
        // Connecting writes to the labels, never to Memo1, in every row.
        QCOMPARE(p.memo1.linhas(), 0);
    }

    // --- fuelings kept until they are stored, and the link after a late library ---

    // Another connection holds the station database's write lock: the fuelings read
    // meanwhile wait in the pending file, survive a restart of the adapter, and are
    // stored once each when the lock is gone.
    void pendentesComBancoTravado()
    {
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento(), abastecimento({{"registro", 1235}})}}});
        Posto p;
        sqlite3* outra = nullptr;
        // A second SQLite connection to the same station database file.
        QCOMPARE(sqlite3_open(p.banco.pasta.filePath(QStringLiteral("posto.db")).toUtf8().constData(), &outra), SQLITE_OK);
        // "begin immediate" takes the write lock, so the adapter's inserts cannot commit.
        QCOMPARE(sqlite3_exec(outra, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
        p.adaptador.ProcessarCompanyTec();
        p.adaptador.ProcessarCompanyTec();
        QCOMPARE(p.linhasGravadas(), 0);
        // Both fuelings read over the two cycles now wait in the pending file.
        QCOMPARE(pendentes(), 2);
        const QStringList falhas = linhasDoLog().filter(QStringLiteral("-Abastecimento Não Gravado, Fica Pendente: "));
        // The first fueling, once for its cause though tried in each cycle; the second
        // waited behind it.
        QCOMPARE(falhas.size(), 1);
        QVERIFY2(falhas.constFirst().endsWith(QStringLiteral(" Registro: 1234 ST_FULL: CT02 0100000 16669 5999")),
                 qPrintable(falhas.constFirst()));
        // Memo1 tells the attendant the fueling was kept for later.
        QVERIFY(linhasMemo(p.memo1).contains(QStringLiteral("@- Abastecimento Guardado Para Gravação Posterior ")));

        // Rolling back releases the write lock before the new adapter runs.
        sqlite3_exec(outra, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(outra);
        {
            // The program started again: what the file holds is stored first.
            AdaptadorCompanytec outro(p.ambiente(), {}, BRIMO_BIN_DIR);
            outro.ProcessarCompanyTec();
        }
        QCOMPARE(p.banco.contar(QStringLiteral("BICOSABAST where REGISTRO=1234")), 1);
        QCOMPARE(p.banco.contar(QStringLiteral("BICOSABAST where REGISTRO=1235")), 1);
        QCOMPARE(pendentes(), 0);
        // Each fueling left the concentrator once.
        QCOMPARE(cenario_.diario().filter(QStringLiteral("LeAbastecimento registro=")).size(), 2);
    }

    // A fueling stored just before the program stopped, still in the file: found stored,
    // it leaves the file without a second row.
    void pendenteJaGravado()
    {
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento()}}});
        Posto p;
        p.adaptador.ProcessarCompanyTec();
        QCOMPARE(p.linhasGravadas(), 1);
        // Rebuilds the already stored fueling so it can be put back in the pending file as if a
        // stop had left it there.
        CompanytecAbast a;
        a.total_dinheiro = 1000000;
        a.total_litros = 16.669;
        a.PU = 59990;
        a.tempo = QStringLiteral("00:01:20");
        a.Canal = QStringLiteral("02");
        a.data = QStringLiteral("15/03/2024");
        a.hora = QStringLiteral("14:35");
        a.st_full = QStringLiteral("CT02 0100000 16669 5999");
        a.registro = 1234;
        // guardado({}) gives the saved form of the fueling, filed under COMPANYTEC with its
        // ST_FULL.
        AbastecimentosPendentes(AbastecimentosPendentes::arquivoPadrao()).guardar(QStringLiteral("COMPANYTEC"), a.guardado({}), a.st_full);
        p.memo1.limpar();
        // The cycle stores pending fuelings first, meets the duplicate check, and drops the entry
        // without inserting.
        p.adaptador.ProcessarCompanyTec();
        QVERIFY2(linhasMemo(p.memo1).contains(QStringLiteral("@- Existe Registro Igual no Banco ")),
                 qPrintable(p.memo1.texto()));
        QCOMPARE(p.linhasGravadas(), 1);
        QCOMPARE(pendentes(), 0);
    }

    // Neither the pending file nor the station database takes anything. Without a place
    // reserved in the file, nothing leaves the concentrator; with one reserved whose
    // filling fails, the fueling read is the only one in memory, nothing more is read
    // until it is kept, and the log says where it is, once.
    void nadaGuardaOAbastecimento_data()
    {
        QTest::addColumn<bool>("reservado");
        QTest::addColumn<int>("lidos");
        QTest::addColumn<QString>("linha");
        // Without a reserved place the pending file is locked with "begin immediate", so no
        // fueling is read.
        QTest::newRow("sem lugar reservado") << false << 0 << "-Erro Ler Abastecimento, Arquivo de abastecimentos pendentes";
        // With a reserved place the triggers abort any filled row, so exactly one fueling is read
        // and held in memory.
        QTest::newRow("com lugar reservado") << true << 1 << "-Leitura de abastecimentos suspensa: ";
    }
    void nadaGuardaOAbastecimento()
    {
        QFETCH(bool, reservado);
        QFETCH(int, lidos);
        QFETCH(QString, linha);
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento(), abastecimento({{"registro", 1235}})}}});
        Posto p;
        // Opening creates the pending file, so its PENDENTES table exists for the triggers.
        AbastecimentosPendentes(AbastecimentosPendentes::arquivoPadrao()).abrir();
        sqlite3* arquivo = nullptr;
        sqlite3* banco = nullptr;
        QCOMPARE(sqlite3_open(AbastecimentosPendentes::arquivoPadrao().toUtf8().constData(), &arquivo), SQLITE_OK);
        QCOMPARE(sqlite3_open(p.banco.pasta.filePath(QStringLiteral("posto.db")).toUtf8().constData(), &banco), SQLITE_OK);
        // The place can be reserved, but filling it fails as a full disk would.
        const char* bloqueio = reservado ? "create trigger CHEIO before update on PENDENTES when new.FORNECEDOR <> '' "
                                           "begin select raise(abort, 'disco cheio'); end;"
                                           "create trigger CHEIO2 before insert on PENDENTES when new.FORNECEDOR <> '' "
                                           "begin select raise(abort, 'disco cheio'); end"
                                         : "begin immediate";
        QCOMPARE(sqlite3_exec(arquivo, bloqueio, nullptr, nullptr, nullptr), SQLITE_OK);
        // The station database is locked too, so the fueling cannot be stored directly either.
        QCOMPARE(sqlite3_exec(banco, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
        p.adaptador.ProcessarCompanyTec();
        p.adaptador.ProcessarCompanyTec();
        QCOMPARE(cenario_.diario().filter(QStringLiteral("LeAbastecimento registro=")).size(), lidos);
        const QStringList log = linhasDoLog();
        // Over two cycles the suspension line appears once, not once per cycle.
        QVERIFY2(log.filter(linha).size() == 1, qPrintable(log.join('\n')));
        if (reservado) {
            QVERIFY2(log.constFirst().contains(QStringLiteral("só na memória do programa ST_FULL: CT02")), qPrintable(log.constFirst()));
            QVERIFY2(log.filter(QStringLiteral("-Abastecimento Não Gravado, Só na Memória do Programa: ")).size() == 1,
                     qPrintable(log.join('\n')));
            QVERIFY(log.filter(QStringLiteral("Fica Pendente")).isEmpty());
        }

        // Drop the triggers, or roll back the file lock, then free the database, so the next
        // cycles can store.
        sqlite3_exec(arquivo, reservado ? "drop trigger CHEIO; drop trigger CHEIO2" : "rollback", nullptr, nullptr, nullptr);
        sqlite3_exec(banco, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(arquivo);
        sqlite3_close(banco);
        // After three cycles both fuelings must be stored once each and the file must be empty.
        for (int i = 0; i < 3; ++i)
            p.adaptador.ProcessarCompanyTec();
        QCOMPARE(p.banco.contar(QStringLiteral("BICOSABAST where REGISTRO=1234")), 1);
        QCOMPARE(p.banco.contar(QStringLiteral("BICOSABAST where REGISTRO=1235")), 1);
        // Resumed reading is logged once.
        if (reservado)
            QCOMPARE(linhasDoLog().filter(QStringLiteral(" - Leitura de abastecimentos retomada")).size(), 1);
        QCOMPARE(pendentes(), 0);
    }

    // A missing library fails every cycle: its lines are written once, not every cycle.
    void bibliotecaAusenteUmaVez()
    {
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento()}}});
        QTemporaryDir vazia;
        // An empty folder as the library folder, so the library cannot be loaded.
        Posto p(vazia.path());
        for (int i = 0; i < 3; ++i)
            p.adaptador.ProcessarCompanyTec();
        const QStringList log = linhasDoLog();
        // Three failing cycles leave just the two lines of the first failure.
        QCOMPARE(log.size(), 2);
        QVERIFY2(log.constFirst().startsWith(QStringLiteral("-Erro Ler Abastecimento, Biblioteca COMPANYTEC")),
                 qPrintable(log.constFirst()));
    }

    // A pending file that cannot be used: nothing is read, so the fueling stays in the
    // concentrator until the file can take it.
    void arquivoDePendentesInutilizavel()
    {
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento()}}});
        Posto p;
        // A directory at the pending file's path makes the file unusable.
        QVERIFY(QDir().mkpath(AbastecimentosPendentes::arquivoPadrao()));
        p.adaptador.ProcessarCompanyTec();
        // Nothing was read: the fueling stays in the concentrator.
        QCOMPARE(cenario_.diario().filter(QStringLiteral("LeAbastecimento")).size(), 0);
        QCOMPARE(linhasDoLog().size(), 2);
        QVERIFY2(linhasDoLog().constFirst().startsWith(QStringLiteral("-Erro Ler Abastecimento, Arquivo de abastecimentos pendentes")),
                 qPrintable(linhasDoLog().constFirst()));

        QVERIFY(QDir(AbastecimentosPendentes::arquivoPadrao()).removeRecursively());
        // Once the directory is gone, one cycle reads and stores the fueling, and nothing is left
        // pending.
        p.adaptador.ProcessarCompanyTec();
        QCOMPARE(p.linhasGravadas(), 1);
        QCOMPARE(pendentes(), 0);
    }

    // The library appears after a start without it: the next cycle's status step opens
    // the link, and the cycle after that reads the fueling.
    void bibliotecaQueChegaDepois()
    {
        cenario_.usar({{"linkAberto", false}, {"abastecimentos", QJsonArray{abastecimento()}}});
        QTemporaryDir pasta;
        Posto p(pasta.path());
        p.estado.vIP = QStringLiteral("10.0.0.9");
        p.adaptador.ConectarCompanyTec();
        QVERIFY2(p.estado.LabelIP.startsWith(QString::fromUtf8("ERRO REDE Biblioteca COMPANYTEC não encontrada")),
                 qPrintable(p.estado.LabelIP));

        const QString nome = QFileInfo(QStringLiteral(BRIMO_BIN_DIR "/libCOMPANYTEC.so")).exists()
                                 ? QStringLiteral("libCOMPANYTEC.so") : QStringLiteral("COMPANYTEC.dll");
        QVERIFY(QFile::copy(QStringLiteral(BRIMO_BIN_DIR "/") + nome, pasta.filePath(nome)));
        // The first cycle after the copy only opens the link; no fueling is stored yet.
        p.adaptador.ProcessarCompanyTec();
        QCOMPARE(p.linhasGravadas(), 0);
        QVERIFY2(cenario_.diario().contains(QStringLiteral("InicializaSocket ip=10.0.0.9 resultado=1")),
                 qPrintable(cenario_.diario().join('\n')));
        p.adaptador.ProcessarCompanyTec();
        QCOMPARE(p.linhasGravadas(), 1);
        QCOMPARE(p.estado.LabelIP, "CONECTADO: 10.0.0.9");
    }
};

// QTEST_MAIN runs every private slot; each *_data slot feeds its rows to the slot of the same
// name.
QTEST_MAIN(TstAdaptadorCompanytec)
#include "tst_adaptadorcompanytec.moc"
