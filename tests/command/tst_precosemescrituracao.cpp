// The price bookkeeping on a station database another program holds write-locked: the
// change fails, the table keeps its price, and one LogAutomacao.txt line says so.
#include "base/Erro.h"
#include "base/Regional.h"
#include "command/PrecoProduto.h"
#include "tests/command/TravaEscrita.h"
#include "tests/suporte/PostoTeste.h"

#include <QtTest>

// Each row sets one nozzle's price while the database is write-locked, then sets it again once the
// lock is gone.
class TstPrecoSemEscrituracao : public QObject {
    Q_OBJECT
    PostoTeste posto_;

    double preco(const QString& sql) { return posto_.consultar(sql).campoReal(QStringLiteral("v")); }

private slots:
    // Nozzle 1 is priced in produtos; nozzle 6 is priced in TABELA_PRECO_PROD, table '2', product
    // 3. The last column is how the log names that table.
    void bancoTravado_data()
    {
        QTest::addColumn<QString>("nrbico");
        QTest::addColumn<QString>("bico");
        QTest::addColumn<QString>("consulta");
        QTest::addColumn<QString>("tabela");
        QTest::newRow("preço do produto") << "1" << "01" << "select valor_venda as v from produtos where id=1"
                                          << "produtos";
        QTest::newRow("tabela de preço") << "6" << "06"
                                         << "select valor as v from TABELA_PRECO_PROD where id_produto=3 and id_tabela='2'"
                                         << "TABELA_PRECO_PROD 2";
    }
    void bancoTravado()
    {
        QFETCH(QString, nrbico);
        QFETCH(QString, bico);
        QFETCH(QString, consulta);
        QFETCH(QString, tabela);
        // Each row gets a fresh database and no log file, so the old price is known and the log
        // holds only this row's lines.
        posto_.recriar();
        QFile::remove(LogAutomacao::caminho());
        const double antes = preco(consulta);
        RegistroComando r;
        r.COMANDO = QStringLiteral("P");
        r.NRBICO = nrbico;
        r.BICO = bico;
        r.PRECO = 7.321;
        {
            TravaEscrita trava(posto_.pasta.filePath(QStringLiteral("posto.db")));
            QVERIFY_THROWS_EXCEPTION(Erro, AtualizarPrecoProduto(posto_.dm, r));
        }
        // The failed change must leave the table's price as it was.
        QCOMPARE(preco(consulta), antes);
        const QStringList log = linhasDoLog();
        QCOMPARE(log.size(), 1);
        // The old price appears in the general form printed by Regional::numeroGeral, such as 5,5.
        const QString esperado = QString::fromUtf8(" - Preço do bico %1 diverge: o concentrador (bico %2) recebeu 7,321,"
                                                   " a tabela de preços mantém %3 (%4). Causa: ")
                                     .arg(nrbico, bico, Regional::numeroGeral(antes), tabela);
        QVERIFY2(log[0].startsWith(esperado), qPrintable(log[0]));
        // The cause must carry SQLite's "locked" error text.
        QVERIFY2(log[0].contains(QStringLiteral("locked")), qPrintable(log[0]));

        // Unlocked, the same change goes through without a line.
        AtualizarPrecoProduto(posto_.dm, r);
        QCOMPARE(preco(consulta), 7.321);
        QCOMPARE(linhasDoLog().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstPrecoSemEscrituracao)
#include "tst_precosemescrituracao.moc"
