// The price bookkeeping after a plain price change, on a real station database.
#include "base/Erro.h"
#include "command/PrecoProduto.h"
#include "tests/suporte/PostoTeste.h"

#include <QtTest>

// Each test recreates the station database, sends a "P" command for one nozzle through
// AtualizarPrecoProduto and reads the prices back; the expected numbers are the values seeded by
// PostoTeste.
class TstPreco : public QObject {
    Q_OBJECT
    std::unique_ptr<PostoTeste> posto_;

    // Callers alias their single result column as v so that this one reader serves both queries.
    double preco(const QString& sql) { return posto_->consultar(sql).campoReal(QStringLiteral("v")); }
    double venda(int produto)
    {
        return preco(QStringLiteral("select valor_venda as v from produtos where id=%1").arg(produto));
    }
    double tabela(int produto, const QString& tabela)
    {
        // The table id goes through Consulta::literal, so a value holding quotes is compared as
        // one string.
        return preco(QStringLiteral("select valor as v from TABELA_PRECO_PROD where id_produto=%1 and id_tabela=%2")
                         .arg(produto)
                         .arg(Consulta::literal(tabela)));
    }
    void atualizar(const QString& nrbico, double novo)
    {
        // Only the command, nozzle text and price are set; the nozzle is passed as typed, e.g. "6"
        // or "1A".
        RegistroComando r;
        r.COMANDO = QStringLiteral("P");
        r.NRBICO = nrbico;
        r.PRECO = novo;
        AtualizarPrecoProduto(posto_->dm, r);
    }

private slots:
    void initTestCase() { posto_ = std::make_unique<PostoTeste>(); }
    // Recreating before each test keeps one test's price change from reaching the next.
    void init() { posto_->recriar(); }

    void bicoComTabelaDePreco()
    {
        // Only table 2's row for product 3 changes; table 1, another product's row and the sale
        // price 6.199 stay as seeded.
        atualizar(QStringLiteral("6"), 6.049);  // nozzle 006: product 3, table "2"
        QCOMPARE(tabela(3, QStringLiteral("2")), 6.049);
        QCOMPARE(tabela(3, QStringLiteral("1")), 6.099);
        QCOMPARE(tabela(1, QStringLiteral("2")), 5.699);
        QCOMPARE(venda(3), 6.199);
    }

    void bicoSemTabelaDePreco()
    {
        // With no table, the product's sale price changes and its table rows 5.799 and 5.699 stay.
        atualizar(QStringLiteral("1"), 5.959);  // nozzle 001: product 1, no table
        QCOMPARE(venda(1), 5.959);
        QCOMPARE(venda(2), 3.999);
        QCOMPARE(tabela(1, QStringLiteral("1")), 5.799);
        QCOMPARE(tabela(1, QStringLiteral("2")), 5.699);
    }

    void tabelaEmBrancoUsaPrecoDoProduto()
    {
        // A table name of spaces counts as none, so the sale price is updated instead.
        posto_->executar(QStringLiteral("update BICOS set TABELA_PRECO='   ' where NRBICO='003'"));
        atualizar(QStringLiteral("003"), 4.019);
        QCOMPARE(venda(2), 4.019);
        QCOMPARE(tabela(2, QStringLiteral("1")), 3.899);
    }

    void bico7EhProcuradoComo007()
    {
        // The nozzle is added as '007' but asked for as "7", so the lookup pads the number.
        posto_->executar(QStringLiteral("insert into BICOS (NRTANQUE, NRBICO, CODIGO, NRBICO_CONCENTRADOR, MIL, "
                                        "ID_CONTRIBUINTE) values ('02', '007', 2, '07', 0, 1)"));
        atualizar(QStringLiteral("7"), 4.111);
        QCOMPARE(venda(2), 4.111);
    }

    void tabelaComAspasEhSoUmValor()
    {
        const QString aspas = QStringLiteral("2' or '1'='1");
        posto_->executar(QStringLiteral("insert into BICOS (NRTANQUE, NRBICO, CODIGO, NRBICO_CONCENTRADOR, MIL, "
                                        "ID_CONTRIBUINTE, TABELA_PRECO) values ('01', '008', 1, '08', 0, 1, %1)")
                             .arg(Consulta::literal(aspas)));
        // The row is stored under the full quoted text, which must match as a single value.
        posto_->executar(QStringLiteral("insert into TABELA_PRECO_PROD values (1, %1, 5.5)").arg(Consulta::literal(aspas)));
        atualizar(QStringLiteral("8"), 5.555);
        QCOMPARE(tabela(1, aspas), 5.555);
        QCOMPARE(tabela(1, QStringLiteral("1")), 5.799);
        QCOMPARE(tabela(1, QStringLiteral("2")), 5.699);
        QCOMPARE(venda(1), 5.899);
    }

    void bicoForaDeBicosNaoMudaNada()
    {
        // An unknown nozzle changes no row and raises nothing.
        atualizar(QStringLiteral("99"), 9.999);
        QCOMPARE(posto_->contar(QStringLiteral("produtos where valor_venda=9.999")), 0);
        QCOMPARE(posto_->contar(QStringLiteral("TABELA_PRECO_PROD where valor=9.999")), 0);
    }

    void bicoQueNaoEhNumeroEhErro()
    {
        // A non-numeric nozzle raises Erro before anything is written, so product 1 keeps 5.899.
        QVERIFY_THROWS_EXCEPTION(Erro, atualizar(QStringLiteral("1A"), 1.0));
        QCOMPARE(venda(1), 5.899);
    }
};

QTEST_GUILESS_MAIN(TstPreco)
#include "tst_preco.moc"
