// The status page of the real program on a demo station (the simulator's demo
// concentrator, a real brimo-rest gate, the SQLite station database), read in
// Chromium after it updated itself, and its JSON and metrics against the database
// and the simulator's journal.
#include "NavegadorTeste.h"
#include "PedidoHttp.h"

#include "base/ArquivoIni.h"
#include "base/LogAutomacao.h"
#include "painel/ConfiguracaoPainel.h"
#include "station/AbastecimentosPendentes.h"
#include "tests/suporte/ProgramaPosto.h"
#include "tests/suporte/ClienteLinha.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString Hostil = QStringLiteral("<script>document.title='invadido'</script><img src=x onerror=\"document.title='invadido'\">");
}

class TstPainelNavegador : public QObject {
    Q_OBJECT
    ProgramaPosto programa;
    const quint16 porta_ = portaLivre();   // the status page's
    std::unique_ptr<NavegadorTeste> navegador;

    QString url(const QString& caminho = {}) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(porta_).arg(caminho); }
    QJsonObject estado() { return QJsonDocument::fromJson(pedirHttp(url(QStringLiteral("estado.json"))).corpo).object(); }
    double metrica(const QString& linha)
    {
        const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(linha) + QStringLiteral(" (\\S+)$"),
                                    QRegularExpression::MultilineOption);
        const auto m = re.match(QString::fromUtf8(pedirHttp(url(QStringLiteral("metrics"))).corpo));
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }
    QString js(const QString& script) { return navegador->texto(script); }

    // The page's picture: in the station folder, or where BRIMO_CAPTURA says.
    QString captura() const
    {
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
        programa.posto.executar(QStringLiteral("update produtos set descricao = '<b>GASOLINA</b>' where id = 1"));
        AbastecimentosPendentes arquivo(programa.posto.pasta.filePath(QStringLiteral("AbastecimentosPendentes.db")));
        AbastecimentosPendentes::Quarentenado q;
        q.fornecedor = QStringLiteral("COMPANYTEC");
        q.motivo = QStringLiteral("Data inválida");
        q.quando = QDateTime::currentDateTime();
        q.textoBruto = Hostil;
        q.valores = QStringLiteral("Canal: 01");
        arquivo.quarentenar(q);
        ArquivoIni(programa.posto.pasta.filePath(QStringLiteral("ConfigGeral.ini")))
            .gravarInteiro(ConfiguracaoPainel::Secao, QStringLiteral("PORTA"), porta_);
        programa.iniciar(0, {});
        QTRY_VERIFY_WITH_TIMEOUT(programa.saida().contains(QStringLiteral(" - Painel de status em http://127.0.0.1:%1/").arg(porta_)),
                                 30000);
        navegador = std::make_unique<NavegadorTeste>();
        navegador->abrir(url());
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
        QTRY_COMPARE_WITH_TIMEOUT(js(classe), QStringLiteral("bico livre"), 30000);
        QCOMPARE(navegador->executar(QStringLiteral("return document.querySelectorAll('#bicos .bico').length")).toInt(), 42);
    }

    void novoAbastecimentoAparece()
    {
        const qint64 antes = programa.posto.consultar(QStringLiteral("select coalesce(max(ID), 0) as n from BICOSABAST"))
                                 .campoInteiro(QStringLiteral("n"));
        const QString novo = QStringLiteral("return document.querySelector('#abastecimentos tr')?.dataset.id || ''");
        QTRY_VERIFY_WITH_TIMEOUT(js(novo).toLongLong() > antes, 60000);
        const QString id = js(novo);
        const double litros = programa.real(QStringLiteral("select TOTAL_LITROS as v from BICOSABAST where ID=") + id);
        QCOMPARE(js(QStringLiteral("return document.querySelector('#abastecimentos tr[data-id=\"%1\"] td:nth-child(2)').textContent").arg(id)),
                 QLocale(QLocale::Portuguese, QLocale::Brazil).toString(litros, 'f', 3));
    }

    void quedaDoPortaoEVolta()
    {
        const QString portao = QStringLiteral("return document.querySelector('#ligacoes li[data-tipo=\"portao\"]').textContent");
        const QString periodo = QStringLiteral("return document.querySelector('#falhas tr[data-tipo=\"portao\"] td.ate')?.textContent || ''");
        QTRY_COMPARE_WITH_TIMEOUT(js(portao), QStringLiteral("Servidor (portão): ativo"), 30000);
        QCOMPARE(js(periodo), QString());

        programa.pararGate();
        QTRY_VERIFY_WITH_TIMEOUT(js(portao).startsWith(QStringLiteral("Servidor (portão): fora - Erro de Conexão ao Servidor")), 30000);
        QCOMPARE(js(periodo), QStringLiteral("em andamento"));
        navegador->capturar(captura());

        programa.retomarGate();
        QTRY_COMPARE_WITH_TIMEOUT(js(portao), QStringLiteral("Servidor (portão): ativo"), 30000);
        QTRY_VERIFY(!js(periodo).isEmpty() && js(periodo) != QStringLiteral("em andamento"));
        QCOMPARE(metrica(QStringLiteral("brimo_quedas_total{tipo=\"portao\"}")), 1.0);
        QCOMPARE(metrica(QStringLiteral("brimo_ativo{tipo=\"portao\"}")), 1.0);
    }

    void textoHostilApareceComoTexto()
    {
        QTRY_VERIFY(js(QStringLiteral("return document.getElementById('log').textContent")).contains(Hostil));
        QTRY_VERIFY(js(QStringLiteral("return document.getElementById('quarentena').textContent")).contains(Hostil));
        QCOMPARE(js(QStringLiteral("return String(document.querySelectorAll('main script, main img, main td b, #bicos .bico > div b').length)")),
                 QStringLiteral("0"));
        QCOMPARE(js(QStringLiteral("return document.title")), QStringLiteral("Brimo Posto - Painel"));
        QVERIFY(js(QStringLiteral("return document.getElementById('bicos').textContent")).contains(QStringLiteral("<b>GASOLINA</b>")));
        QVERIFY(navegador->capturar(captura()));
        qInfo("Captura do painel: %s", qPrintable(captura()));
    }

    void jsonConfereComBancoEDiario()
    {
        // A price command, so the commands show too.
        QCOMPARE(enviarLinha(programa.portaComandos, "|P|1|5,899|3|\n").dados.trimmed(), QByteArray("None"));
        QJsonObject e;
        QTRY_VERIFY_WITH_TIMEOUT((e = estado()).value("abastecimentos").toArray().size() >= 2
                                     && !e.value("comandos").toObject().value("concluidos").toArray().isEmpty(),
                                 60000);
        const QJsonObject comando = e.value("comandos").toObject().value("concluidos").toArray().first().toObject();
        QCOMPARE(comando.value("comando").toString(), QStringLiteral("P"));
        QCOMPARE(comando.value("retorno").toString(), QStringLiteral("None"));

        const QStringList diario = programa.diarioSimulador();
        for (const QJsonValue v : e.value("abastecimentos").toArray()) {
            const QJsonObject a = v.toObject();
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
        QVERIFY(chamadas.contains(QStringLiteral("LeStatus")));
        QVERIFY(chamadas.contains(QStringLiteral("SetPrice")));
        QCOMPARE(e.value("servico").toObject().value("meio").toString(), QStringLiteral("IP 127.0.0.1"));
        QVERIFY(!QJsonDocument(e).toJson().contains("senha-da-api-de-teste"));
    }

    void metricasConferemComBanco()
    {
        const auto gravados = [this] { return metrica(QStringLiteral("brimo_abastecimentos_gravados_total")); };
        QTRY_VERIFY_WITH_TIMEOUT(programa.posto.contar(QStringLiteral("BICOSABAST")) >= 2, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(gravados(), double(programa.posto.contar(QStringLiteral("BICOSABAST"))), 30000);
        QCOMPARE(metrica(QStringLiteral("brimo_comandos_total{comando=\"P\",retorno=\"None\"}")), 1.0);
        QVERIFY(metrica(QStringLiteral("brimo_ciclos_total")) > 0);
        QCOMPARE(metrica(QStringLiteral("brimo_servico_rodando")), 1.0);
        QCOMPARE(metrica(QStringLiteral("brimo_abastecimentos_pendentes")), 0.0);
        QCOMPARE(metrica(QStringLiteral("brimo_abastecimentos_quarentena")), 1.0);
    }

    void cleanupTestCase()
    {
        navegador.reset();
        programa.encerrar();
    }
};

QTEST_GUILESS_MAIN(TstPainelNavegador)
#include "tst_painelnavegador.moc"
