// The status page of the real program on a demo station (the simulator's demo
// concentrator, a real brimo-rest gate, the SQLite station database), read in
// Chromium after it updated itself, and its JSON and metrics against the database
// and the simulator's journal. Then, for each vendor, a station whose scenario skips
// litres on one nozzle: the gap on the page, on /metrics, once in LogAutomacao.txt,
// and the day's closing of brimo-fechamento against a hand count over BICOSABAST.
#include "NavegadorTeste.h"
#include "PedidoHttp.h"

#include "base/ArquivoIni.h"
#include "base/LogAutomacao.h"
#include "base/Regional.h"
#include "painel/ConfiguracaoPainel.h"
#include "station/AbastecimentosPendentes.h"
#include "tests/suporte/ProgramaPosto.h"
#include "tests/suporte/ClienteLinha.h"
#include "tests/adapters/CenarioSimulador.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
// Markup that would set the document title to another value if the page inserted it as HTML
// instead of text; it is written into the log and the quarantine so textoHostilApareceComoTexto
// can check that no script or img element appears and the title stays the same.
const QString Hostil = QStringLiteral("<script>document.title='invadido'</script><img src=x onerror=\"document.title='invadido'\">");
}

class TstPainelNavegador : public QObject {
    Q_OBJECT
    ProgramaPosto programa;
    // Picked before initTestCase writes it into ConfigGeral.ini, so the shared program's status
    // page listens here; lacunaNoEncerrante's second station has its own port and uses the
    // two-argument url.
    const quint16 porta_ = portaLivre();   // the status page's
    std::unique_ptr<NavegadorTeste> navegador;

    // With the default empty path this is the page root, the address the browser opens in
    // initTestCase.
    QString url(const QString& caminho = {}) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(porta_).arg(caminho); }
    // A body that is not a JSON object parses to an empty object, so the checks on it fail instead
    // of crashing.
    QJsonObject estado() { return QJsonDocument::fromJson(pedirHttp(url(QStringLiteral("estado.json"))).corpo).object(); }
    // Looks up one series by its whole name with labels, as in brimo_ativo{tipo="portao"}, in a
    // fresh fetch of /metrics.
    double metrica(const QString& linha) { return metricaDe(pedirHttp(url(QStringLiteral("metrics"))).corpo, linha); }
    QString js(const QString& script) { return navegador->texto(script); }
    QString url(quint16 porta, const QString& caminho) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(porta).arg(caminho);
    }
    static double metricaDe(const QByteArray& texto, const QString& linha)
    {
        // The escaped name must start a line and be followed by one space and a value running to
        // the line's end, with MultilineOption so ^ and $ match at every line.
        // "brimo_ativo{tipo=\"portao\"} 1" gives 1.0, and a longer series that only starts with
        // the same name does not match. A missing line gives -1, which keeps absence apart from a
        // real zero.
        const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(linha) + QStringLiteral(" (\\S+)$"),
                                    QRegularExpression::MultilineOption);
        const auto m = re.match(QString::fromUtf8(texto));
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }

    // The page's picture: in the station folder, or where BRIMO_CAPTURA says.
    QString captura() const
    {
        // An unset BRIMO_CAPTURA and an empty one both choose the station folder.
        return qEnvironmentVariableIsEmpty("BRIMO_CAPTURA")
                   ? programa.posto.pasta.filePath(QStringLiteral("painel-navegador.png"))
                   : qEnvironmentVariable("BRIMO_CAPTURA");
    }

private slots:
    void initTestCase()
    {
        // A raw text from outside, as a concentrator record or a log line may hold one.
        LogAutomacao::adicionarEm(programa.posto.pasta.filePath(QStringLiteral("LogAutomacao.txt")),
                                  QStringLiteral("-Erro Ler Abastecimento, ST_FULL: ") + Hostil);
        // A product description holding a bold tag, which the nozzle grid must show as literal
        // characters and not as a b element.
        programa.posto.executar(QStringLiteral("update produtos set descricao = '<b>GASOLINA</b>' where id = 1"));
        // One quarantined record whose raw text is the hostile markup; it is also the single
        // record that metricasConferemComBanco expects under brimo_abastecimentos_quarentena.
        AbastecimentosPendentes arquivo(programa.posto.pasta.filePath(QStringLiteral("AbastecimentosPendentes.db")));
        AbastecimentosPendentes::Quarentenado q;
        q.fornecedor = QStringLiteral("COMPANYTEC");
        q.motivo = QStringLiteral("Data inválida");
        q.quando = QDateTime::currentDateTime();
        q.textoBruto = Hostil;
        q.valores = QStringLiteral("Canal: 01");
        arquivo.quarentenar(q);
        // Written before programa.iniciar, so the program reads this port when it starts.
        ArquivoIni(programa.posto.pasta.filePath(QStringLiteral("ConfigGeral.ini")))
            .gravarInteiro(ConfiguracaoPainel::Secao, QStringLiteral("PORTA"), porta_);
        programa.iniciar(0, {});
        // Waits for the program's own announcement of the page at this port, so the browser does
        // not open the address before the server listens.
        QTRY_VERIFY_WITH_TIMEOUT(programa.saida().contains(QStringLiteral(" - Painel de status em http://127.0.0.1:%1/").arg(porta_)),
                                 30000);
        navegador = std::make_unique<NavegadorTeste>();
        navegador->abrir(url());
        // "rodando" in #situacao shows the page has loaded and filled itself from the server at
        // least once.
        QTRY_COMPARE_WITH_TIMEOUT(js("return document.getElementById('situacao').textContent"), QStringLiteral("rodando"), 30000);
    }

    void gradeSegueOsEstadosDoSimulador()
    {
        // The demo concentrator shows the next fueling's nozzle busy for a few seconds.
        const QString abastecendo = QStringLiteral(
            "return [...document.querySelectorAll('#bicos .bico.abastecendo')].map(d => d.dataset.posicao).join(',')");
        // On short cycles a nozzle may be free again in the database before the page's
        // next update: the page and the database must meet, every busy nozzle on both.
        QString posicao;
        // True only when the page shows at least one busy nozzle and every one of them is ABASTEC
        // in BICOSAP; an empty list gives false, so the wait retries. On success the first
        // position is kept in posicao for the next step.
        const auto ocupadosNosDois = [&] {
            const QStringList posicoes = js(abastecendo).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString& p : posicoes)
                if (programa.texto(QStringLiteral("select status as v from BICOSAP where POSICAO_ST_CONCENTRADOR=") + p)
                    != QStringLiteral("ABASTEC"))
                    return false;
            posicao = posicoes.value(0);
            return !posicao.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(ocupadosNosDois(), 60000);
        const QString classe = QStringLiteral("return document.querySelector('#bicos .bico[data-posicao=\"%1\"]').className").arg(posicao);
        // The same nozzle must then turn free on the page, so the grid follows the simulator in
        // both directions.
        QTRY_COMPARE_WITH_TIMEOUT(js(classe), QStringLiteral("bico livre"), 30000);
        // 42 positions in all, configured and unconfigured together; paginaLegivel splits them as
        // 6 and 36.
        QCOMPARE(navegador->executar(QStringLiteral("return document.querySelectorAll('#bicos .bico, #semBico .bico').length")).toInt(), 42);
    }

    void novoAbastecimentoAparece()
    {
        // coalesce makes an empty table read as 0, so the very first fueling also counts as new.
        const qint64 antes = programa.posto.consultar(QStringLiteral("select coalesce(max(ID), 0) as n from BICOSABAST"))
                                 .campoInteiro(QStringLiteral("n"));
        const QString novo = QStringLiteral("return document.querySelector('#abastecimentos tr')?.dataset.id || ''");
        // The first row of #abastecimentos is taken as the newest; its id passing antes means a
        // fueling recorded after this test began.
        QTRY_VERIFY_WITH_TIMEOUT(js(novo).toLongLong() > antes, 60000);
        const QString id = js(novo);
        const double litros = programa.real(QStringLiteral("select TOTAL_LITROS as v from BICOSABAST where ID=") + id);
        // The litres cell must equal the database value in Brazilian Portuguese with three
        // decimals, so 10.5 litres shows as "10,500".
        QCOMPARE(js(QStringLiteral("return document.querySelector('#abastecimentos tr[data-id=\"%1\"] td:nth-child(2)').textContent").arg(id)),
                 QLocale(QLocale::Portuguese, QLocale::Brazil).toString(litros, 'f', 3));
    }

    void quedaDoPortaoEVolta()
    {
        const QString portao = QStringLiteral("return document.querySelector('#ligacoes li[data-tipo=\"portao\"]').textContent");
        const QString periodo = QStringLiteral("return document.querySelector('#falhas tr[data-tipo=\"portao\"] td.ate')?.textContent || ''");
        QTRY_COMPARE_WITH_TIMEOUT(js(portao), QStringLiteral("Servidor (portão): ativo"), 30000);
        // Before the stop there is no gate failure row, so the fallback in periodo gives an empty
        // string.
        QCOMPARE(js(periodo), QString());

        // With the gate stopped, the page must name the connection error and show the failure
        // period as still open.
        programa.pararGate();
        QTRY_VERIFY_WITH_TIMEOUT(js(portao).startsWith(QStringLiteral("Servidor (portão): fora - Erro de Conexão ao Servidor")), 30000);
        QCOMPARE(js(periodo), QStringLiteral("em andamento"));
        navegador->capturar(captura());

        programa.retomarGate();
        QTRY_COMPARE_WITH_TIMEOUT(js(portao), QStringLiteral("Servidor (portão): ativo"), 30000);
        // After the gate returns, the period's end cell holds a text that is neither empty nor "em
        // andamento".
        QTRY_VERIFY(!js(periodo).isEmpty() && js(periodo) != QStringLiteral("em andamento"));
        // Exactly one drop, so this assumes the gate did not fall at any other moment of the run.
        QCOMPARE(metrica(QStringLiteral("brimo_quedas_total{tipo=\"portao\"}")), 1.0);
        QCOMPARE(metrica(QStringLiteral("brimo_ativo{tipo=\"portao\"}")), 1.0);
    }

    void textoHostilApareceComoTexto()
    {
        QTRY_VERIFY(js(QStringLiteral("return document.getElementById('log').textContent")).contains(Hostil));
        QTRY_VERIFY(js(QStringLiteral("return document.getElementById('quarentena').textContent")).contains(Hostil));
        // No script or img inside main, and no b element in table cells or grid labels, means
        // neither the log line, the quarantined text nor the product description was parsed as
        // markup.
        QCOMPARE(js(QStringLiteral("return String(document.querySelectorAll('main script, main img, main td b, #bicos .bico > div b').length)")),
                 QStringLiteral("0"));
        // An unchanged title shows that neither the script nor the onerror handler ran.
        QCOMPARE(js(QStringLiteral("return document.title")), QStringLiteral("Brimo Posto - Painel"));
        // The description's tags appear as characters in the grid's text.
        QVERIFY(js(QStringLiteral("return document.getElementById('bicos').textContent")).contains(QStringLiteral("<b>GASOLINA</b>")));
        QVERIFY(navegador->capturar(captura()));
        qInfo("Captura do painel: %s", qPrintable(captura()));
    }

    void jsonConfereComBancoEDiario()
    {
        // A price command, so the commands show too.
        QCOMPARE(enviarLinha(programa.portaComandos, "|P|1|5,899|3|\n").dados.trimmed(), QByteArray("None"));
        QJsonObject e;
        // Assigning e inside the condition keeps the last fetched state, the one that met it, for
        // every check below; at least two fuelings give the loop below more than one row to
        // compare.
        QTRY_VERIFY_WITH_TIMEOUT((e = estado()).value("abastecimentos").toArray().size() >= 2
                                     && !e.value("comandos").toObject().value("concluidos").toArray().isEmpty(),
                                 60000);
        // The first concluded entry is expected to be the price command sent above.
        const QJsonObject comando = e.value("comandos").toObject().value("concluidos").toArray().first().toObject();
        QCOMPARE(comando.value("comando").toString(), QStringLiteral("P"));
        QCOMPARE(comando.value("retorno").toString(), QStringLiteral("None"));

        const QStringList diario = programa.diarioSimulador();
        for (const QJsonValue v : e.value("abastecimentos").toArray()) {
            const QJsonObject a = v.toObject();
            // The id from the JSON is turned into text to build each query on BICOSABAST for the
            // same row.
            const QString id = QString::number(a.value("id").toInteger());
            QCOMPARE(a.value("litros").toDouble(), programa.real(QStringLiteral("select TOTAL_LITROS as v from BICOSABAST where ID=") + id));
            QCOMPARE(a.value("valor").toDouble(), programa.real(QStringLiteral("select TOTAL_PAGAR as v from BICOSABAST where ID=") + id));
            QCOMPARE(a.value("bico").toString(), programa.texto(QStringLiteral("select NRBICO as v from BICOSABAST where ID=") + id));
            // Read from the concentrator: the journal has the read of that register.
            const QString leitura = QStringLiteral("LeAbastecimento registro=%1 canal=").arg(a.value("registro").toInteger());
            QVERIFY2(std::any_of(diario.cbegin(), diario.cend(), [&](const QString& l) { return l.startsWith(leitura); }),
                     qPrintable(leitura));
        }
        // The trace holds what the library answered.
        QStringList chamadas;
        for (const QJsonValue v : e.value("chamadas").toArray())
            chamadas << v.toObject().value("chamada").toString();
        // LeStatus from the regular polling, SetPrice from the price command.
        QVERIFY(chamadas.contains(QStringLiteral("LeStatus")));
        QVERIFY(chamadas.contains(QStringLiteral("SetPrice")));
        QCOMPARE(e.value("servico").toObject().value("meio").toString(), QStringLiteral("IP 127.0.0.1"));
        // The serialized state must not contain the API password text used by the test station.
        QVERIFY(!QJsonDocument(e).toJson().contains("senha-da-api-de-teste"));
    }

    void metricasConferemComBanco()
    {
        const auto gravados = [this] { return metrica(QStringLiteral("brimo_abastecimentos_gravados_total")); };
        QTRY_VERIFY_WITH_TIMEOUT(programa.posto.contar(QStringLiteral("BICOSABAST")) >= 2, 60000);
        // Retries until the counter matches the row count, since metrics and database are read at
        // different moments.
        QTRY_COMPARE_WITH_TIMEOUT(gravados(), double(programa.posto.contar(QStringLiteral("BICOSABAST"))), 30000);
        // The one price command from jsonConfereComBancoEDiario; QtTest runs the slots in
        // declaration order, so this test depends on that one having run.
        QCOMPARE(metrica(QStringLiteral("brimo_comandos_total{comando=\"P\",retorno=\"None\"}")), 1.0);
        QVERIFY(metrica(QStringLiteral("brimo_ciclos_total")) > 0);
        QCOMPARE(metrica(QStringLiteral("brimo_servico_rodando")), 1.0);
        // No fueling pending, and the one quarantined record is the one seeded in initTestCase.
        QCOMPARE(metrica(QStringLiteral("brimo_abastecimentos_pendentes")), 0.0);
        QCOMPARE(metrica(QStringLiteral("brimo_abastecimentos_quarentena")), 1.0);
    }

    void paginaLegivel()
    {
        // Accented lines read right, configured nozzles first, the rest apart; hour labels.
        LogAutomacao::adicionarEm(programa.posto.pasta.filePath(QStringLiteral("LogAutomacao.txt")),
                                  QStringLiteral("-Conexão recusada pelo concentrador"));
        // The accented line must read the same on the page, which fails if the file or the
        // response is decoded in another encoding.
        QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("return document.getElementById('log').textContent"))
                                     .contains(QStringLiteral("-Conexão recusada pelo concentrador")),
                                 30000);
        QCOMPARE(navegador->executar(QStringLiteral("return document.querySelectorAll('#bicos .bico').length")).toInt(), 6);
        QCOMPARE(navegador->executar(QStringLiteral("return document.querySelectorAll('#semBico .bico').length")).toInt(), 36);
        // An hour label in today's chart, waited for because the chart may be drawn after the
        // rest.
        QTRY_VERIFY(js(QStringLiteral("return document.querySelector('#hoje svg')?.textContent || ''")).contains(QStringLiteral("12h")));
        // An empty table says so.
        QCOMPARE(js(QStringLiteral("return document.getElementById('pendentes').textContent")), QStringLiteral("nenhum"));
        // The raw status ABASTEC stored in BICOSAP never appears in the grid's text.
        QVERIFY(!js(QStringLiteral("return document.getElementById('bicos').textContent")).contains(QStringLiteral("ABASTEC")));
    }

    void lacunaNoEncerrante_data()
    {
        // The concentrator number passed to iniciar; the vendor name picks the record format for
        // abastecimentoBom and names the picture.
        QTest::addColumn<int>("concentrador");
        QTest::addColumn<QString>("fornecedor");
        QTest::newRow("Companytec") << 0 << "COMPANYTEC";
        QTest::newRow("Hiro") << 3 << "HIRO";
        QTest::newRow("VLTech") << 4 << "VLTECH";
    }

    void lacunaNoEncerrante()
    {
        QFETCH(int, concentrador);
        QFETCH(QString, fornecedor);
        // Nozzle 01 sells 10 litres from 1.000,00, then 10 litres from 1.050,00: 40,00 litres
        // left the pump with no fueling.
        const QDate ontem = QDate::currentDate().addDays(-1);
        // Builds one good sale of 10 litres on nozzle 01 yesterday; the second map carries the
        // extra fields with a comma decimal, so 1000 becomes "1000,00" after QString::number gives
        // "1000.00".
        const auto venda = [&](int registro, const QString& hora, double inicial, double final) {
            return abastecimentoBom(fornecedor,
                                    {{"bico", "01"}, {"valor", 59.99}, {"litros", 10.0}, {"precoUnitario", 5.999},
                                     {"data", ontem.toString(QStringLiteral("dd/MM/yyyy"))}, {"hora", hora},
                                     {"registro", registro}, {"encerranteInicial", inicial}, {"encerrante", final},
                                     {"textoBruto", QStringLiteral("VENDA %1").arg(registro)}},
                                    {{"dataHora", ontem.toString(QStringLiteral("dd/MM/yyyy ")) + hora + QStringLiteral(":00")},
                                     {"encerranteInicial", QString::number(inicial, 'f', 2).replace('.', ',')}});
        };
        // A second program and station apart from programa, so the gap does not touch the shared
        // station's figures or metrics.
        ProgramaPosto p;
        // Hiro names its nozzles by number: "1" is station nozzle 011.
        p.posto.executar(QStringLiteral("insert into BICOS (NRTANQUE, NRBICO, CODIGO, NRBICO_CONCENTRADOR, MIL, "
                                        "ID_CONTRIBUINTE, POSICAO_ST_CONCENTRADOR) values ('01', '011', 1, '1', 0, 1, 7)"));
        // This station's page port, separate from porta_.
        const quint16 pagina = portaPainelPropria(p.posto.pasta.path());
        // The first sale ends its meter at 1010 and the second starts at 1050, so 1050 - 1010 = 40
        // litres left the pump unrecorded.
        p.iniciar(concentrador, {{"abastecimentos", QJsonArray{venda(1, "08:00", 1000, 1010), venda(2, "08:10", 1050, 1060)}}});
        QTRY_COMPARE_WITH_TIMEOUT(p.posto.contar(QStringLiteral("BICOSABAST")), 2, 60000);
        // The station nozzle the second sale was stored under; the metric labels, page rows and
        // queries below all use it.
        const QString bico = p.texto(QStringLiteral("select NRBICO as v from BICOSABAST where REGISTRO = 2"));
        QVERIFY(!bico.isEmpty());

        // One line in LogAutomacao.txt, with its figures.
        const QString log = p.posto.pasta.filePath(QStringLiteral("LogAutomacao.txt"));
        // Exactly one gap line once it appears; a second would mean the same gap was logged twice.
        QTRY_COMPARE_WITH_TIMEOUT(LogAutomacao::linhas(log).filter(QStringLiteral("Lacuna no encerrante")).size(), 1, 30000);
        const QString linha = LogAutomacao::linhas(log).filter(QStringLiteral("Lacuna no encerrante")).first();
        // Figures use dot thousands and comma decimals, as in 1.010,00.
        QVERIFY2(linha.contains(QStringLiteral("40,00 litros sem abastecimento gravado")), qPrintable(linha));
        QVERIFY2(linha.contains(QStringLiteral("(encerrante final 1.010,00)")), qPrintable(linha));
        QVERIFY2(linha.contains(QStringLiteral("(encerrante inicial 1.050,00)")), qPrintable(linha));

        // /metrics: the litres to the centilitre.
        const QString rotulo = QStringLiteral("{bico=\"%1\"}").arg(bico);
        // The missing litres for that nozzle must reach 40 and the gap count 1.
        QTRY_COMPARE_WITH_TIMEOUT(metricaDe(pedirHttp(url(pagina, QStringLiteral("metrics"))).corpo,
                                            QStringLiteral("brimo_encerrante_litros_faltando") + rotulo),
                                  40.0, 30000);
        QCOMPARE(metricaDe(pedirHttp(url(pagina, QStringLiteral("metrics"))).corpo,
                           QStringLiteral("brimo_encerrante_lacunas_total") + rotulo),
                 1.0);
        // The concentrator link itself stayed active through the gap.
        QCOMPARE(metricaDe(pedirHttp(url(pagina, QStringLiteral("metrics"))).corpo, QStringLiteral("brimo_ativo{tipo=\"enlace\"}")),
                 1.0);

        // The page: the gap in its table, the nozzle marked in the grid, yesterday's closing.
        navegador->abrir(url(pagina, {}));
        // The browser now shows the second station's page; cleanupTestCase closes it.
        const QString celulaLitros = QStringLiteral("return document.querySelector('#lacunas tr[data-bico=\"%1\"] td:nth-child(2)')?.textContent || ''").arg(bico);
        QTRY_COMPARE_WITH_TIMEOUT(js(celulaLitros), QStringLiteral("40,00"), 30000);
        QVERIFY(js(QStringLiteral("return [...document.querySelectorAll('#bicos .bico.comLacuna b')].map(b => b.textContent).join()"))
                    .contains(bico));
        // Yesterday's closing on the page also carries the 40,00 missing litres.
        QTRY_VERIFY(js(QStringLiteral("return document.getElementById('fechamento-ontem').textContent")).contains(QStringLiteral("40,00")));
        QVERIFY(js(QStringLiteral("return document.querySelector('#ligacoes li[data-tipo=\"enlace\"]').textContent"))
                == QStringLiteral("Concentrador: ativo"));
        // One picture per vendor, in the same folder as the main capture.
        const QString tela = QFileInfo(captura()).dir().filePath(QStringLiteral("painel-lacuna-%1.png").arg(fornecedor.toLower()));
        QVERIFY(navegador->capturar(tela));
        qInfo("Captura do painel com a lacuna: %s", qPrintable(tela));

        // brimo-fechamento against a hand count over BICOSABAST for that day.
        const double abertura = p.real(QStringLiteral("select ENCERRANTE_ANTERIOR as v from BICOSABAST where ID = "
                                                      "(select min(ID) from BICOSABAST where NRBICO = '%1')").arg(bico));
        // The first row's previous meter and the last row's meter give the day's opening and
        // closing, 1000 and 1060.
        const double fechamento = p.real(QStringLiteral("select ENCERRANTE as v from BICOSABAST where ID = "
                                                        "(select max(ID) from BICOSABAST where NRBICO = '%1')").arg(bico));
        // Litres and value actually recorded for the nozzle, 20 litres over the two sales.
        const double gravados = p.real(QStringLiteral("select sum(TOTAL_LITROS) as v from BICOSABAST where NRBICO = '%1'").arg(bico));
        const double total = p.real(QStringLiteral("select sum(TOTAL_PAGAR) as v from BICOSABAST where NRBICO = '%1'").arg(bico));
        QCOMPARE(abertura, 1000.0);
        QCOMPARE(fechamento, 1060.0);
        QProcess ferramenta;
        ferramenta.start(QStringLiteral(BRIMO_BIN_DIR "/brimo-fechamento"),
                         {"--pasta", p.posto.pasta.path(), "--dia", ontem.toString(QStringLiteral("dd/MM/yyyy")), "--csv"});
        // The tool is run for yesterday, the day the two sales were dated.
        QVERIFY(ferramenta.waitForFinished(30000));
        QCOMPARE(ferramenta.exitCode(), 0);
        const QStringList csv = QString::fromUtf8(ferramenta.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A header line and one row for the single nozzle.
        QCOMPARE(csv.size(), 2);
        // The row: nozzle, 2 sales, total value, opening 1000, closing 1060, meter difference 60,
        // recorded 20, missing 60 - 20 = 40, and a final 0, each number formatted by
        // Regional::numeroGeral.
        QCOMPARE(csv.at(1), QStringList({bico, QStringLiteral("2"), Regional::numeroGeral(total), Regional::numeroGeral(abertura),
                                         Regional::numeroGeral(fechamento), Regional::numeroGeral(fechamento - abertura),
                                         Regional::numeroGeral(gravados), Regional::numeroGeral(fechamento - abertura - gravados),
                                         QStringLiteral("0")})
                                .join(QLatin1Char(';')));
        // Stops the second program before the next data row starts another one.
        p.encerrar();
    }

    void cleanupTestCase()
    {
        // The browser is closed first, while the program it reads from still runs.
        navegador.reset();
        programa.encerrar();
    }
};

QTEST_GUILESS_MAIN(TstPainelNavegador)
#include "tst_painelnavegador.moc"
