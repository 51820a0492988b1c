// The concentrator simulator's demo station, on a clock the test moves.
#include "tests/suporte/ServidorRestTeste.h"
#include "simulator/Concentrador.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>

class TstSimulador : public QObject {
    Q_OBJECT

private slots:
    // The demo concentrator reads the time from the lambda, so no fueling is ready at the start.
    // Moving agora by 60 s makes a minute of fuelings ready at once.
    void demonstracaoProduzAbastecimentos()
    {
        QDateTime agora(QDate(2024, 3, 15), QTime(14, 5, 0));
        auto c = simulador::Concentrador::demonstracao({}, {}, [&] { return agora; });
        QVERIFY(!c->proximo());

        agora = agora.addSecs(60);
        std::map<QString, double> encerrantes;
        int registro = 0;
        // retirar hands out fuelings until none remain. The per-nozzle map starts each totalizer
        // at 0, and each later fueling on that nozzle must raise it.
        while (const auto a = c->retirar()) {
            QCOMPARE(a->registro, ++registro);
            QVERIFY2(QRegularExpression("^0[1-6]$").match(a->bico).hasMatch(), qPrintable(a->bico));
            QVERIFY(a->precoUnitario >= 5 && a->precoUnitario <= 7);
            // The amount is litres times price rounded to cents: 10 L at 5.899 gives 58.99.
            QCOMPARE(a->valor, std::round(a->litros * a->precoUnitario * 100) / 100);
            QCOMPARE(a->data, "15/03/2024");
            QVERIFY(QRegularExpression("^14:0[5-6]$").match(a->hora).hasMatch());
            QVERIFY(a->encerrante > encerrantes[a->bico]);
            encerrantes[a->bico] = a->encerrante;
        }
        // One every 5 to 10 seconds.
        QVERIFY2(registro >= 6 && registro <= 12, qPrintable(QString::number(registro)));
    }

    // With the demo's station database, each nozzle sells at the station's price for it:
    // its price table's when it has one (nozzle 06, table 2), else its product's.
    void demonstracaoVendeAoPrecoDoBanco()
    {
        QTemporaryDir pasta;
        const QString banco = pasta.filePath(QStringLiteral("posto.db"));
        // The schema is loaded first, then the demo data, into one file that becomes the demo's
        // station database.
        for (const char* sql : {"station/sqlite/esquema.sql", "station/sqlite/demonstracao.sql"}) {
            QFile f(QStringLiteral(BRIMO_SOURCE_DIR "/") + sql);
            QVERIFY(f.open(QIODevice::ReadOnly));
            criarBanco(banco, f.readAll().constData());
        }
        // Product 2's price and table 2's price for product 3 are changed, so the expected 4.111
        // and 5.555 can only come from this database.
        criarBanco(banco, "update produtos set valor_venda = 4.111 where id = 2;"
                          "update TABELA_PRECO_PROD set valor = 5.555 where id_produto = 3 and id_tabela = '2'");
        QDateTime agora(QDate(2024, 3, 15), QTime(14, 5, 0));
        auto c = simulador::Concentrador::demonstracao({}, banco, [&] { return agora; });
        // Nozzles 03 and 04 take product 2's new price, and nozzle 06 takes its table price of
        // 5.555 instead of its product's.
        const std::map<QString, double> precos = {{"01", 5.899}, {"02", 5.899}, {"03", 4.111},
                                                  {"04", 4.111}, {"05", 6.199}, {"06", 5.555}};
        for (const auto& [bico, preco] : precos)
            QCOMPARE(c->bico(bico)->preco, preco);
        // Ten minutes later, every fueling taken out must be priced at its nozzle's price.
        agora = agora.addSecs(600);
        int lidos = 0;
        while (const auto a = c->retirar()) {
            QCOMPARE(a->precoUnitario, precos.at(a->bico));
            ++lidos;
        }
        QVERIFY(lidos > 0);
        // A database path that does not exist makes the demo throw instead of starting.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 simulador::Concentrador::demonstracao({}, pasta.filePath(QStringLiteral("nenhum.db"))));
    }

    // A scenario's link is closed unless it says otherwise; a price for a nozzle the
    // concentrator does not have changes nothing.
    void cenarioLinkEBicos()
    {
        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("cenario.json"));
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // This scenario has only nozzle 01 and no link setting.
        f.write(R"({"bicos": {"01": {"preco": 5.5}}})");
        f.close();
        auto c = simulador::Concentrador::deCenario(arquivo);
        QVERIFY(!c->linkAberto());
        c->abrirLink();
        QVERIFY(c->linkAberto());
        // A price for absent nozzle 09 neither creates that nozzle nor fails.
        c->definirPreco(QStringLiteral("09"), 0, 6.0);
        QVERIFY(!c->bico(QStringLiteral("09")));
        c->definirPreco(QStringLiteral("01"), 0, 6.0);
        QCOMPARE(c->bico(QStringLiteral("01"))->preco, 6.0);
    }
};

QTEST_GUILESS_MAIN(TstSimulador)
#include "tst_simulador.moc"
