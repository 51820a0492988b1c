/*
 * Tests ClienteRest against a shared ServidorRestTeste over a temporary SQLite database, and
 * against RespostaFixa peers that send fixed HTTP bytes or stay silent. initTestCase builds the
 * database and starts the shared server before any test runs. The ativar rows check activation
 * against good, refused and broken peers, and ativarSemConfiguracaoLevantaErro checks that bad
 * settings throw Erro. The selecionar tests check typed values read from rows, and the Erro
 * messages for refused SQL or a failed transport. Every failure case also checks that the correct
 * password never appears in the error text.
 */
#include "base/Erro.h"
#include "base/ClienteRest.h"
#include "tests/suporte/ServidorRestTeste.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <thread>

namespace {

// Shared by the server and by each client that cliente() builds; failure checks search messages
// for this exact text.
const char* const senhaCerta = "s3nh@-Secreta";

// A one-connection HTTP peer that answers with fixed bytes, or with nothing at all
// until the client gives up.
class RespostaFixa {
public:
    explicit RespostaFixa(QByteArray resposta)
    {
        // The promise makes the constructor wait until the thread's server is listening, so the
        // port it returns already accepts connections.
        std::promise<quint16> pronto;
        auto portaFutura = pronto.get_future();
        // The lambda holds pronto by reference. The constructor blocks on portaFutura.get() while
        // pronto is still alive, and set_value is the thread's only use of it.
        t_ = std::thread([resposta, &pronto] {
            QTcpServer s;
            // Port 0 lets the system pick a free port, which serverPort() then reports.
            s.listen(QHostAddress::LocalHost, 0);
            pronto.set_value(s.serverPort());
            // If no client connects within 30 s the thread ends without writing anything, and the
            // destructor's join returns.
            if (!s.waitForNewConnection(30000))
                return;
            std::unique_ptr<QTcpSocket> c(s.nextPendingConnection());
            // Waits only until request bytes arrive; their content is never read or checked.
            c->waitForReadyRead(30000);
            // An empty reply makes a silent peer: nothing is written and the socket stays open
            // until the client drops it, so the client runs into its own time-out.
            if (!resposta.isEmpty()) {
                c->write(resposta);
                c->waitForBytesWritten(30000);
                c->disconnectFromHost();
            }
            if (c->state() != QAbstractSocket::UnconnectedState)
                c->waitForDisconnected(30000);
        });
        porta = portaFutura.get();
    }
    // The join blocks until the peer thread finishes, so the object must live until the client's
    // request is over.
    ~RespostaFixa() { t_.join(); }
    quint16 porta;

private:
    std::thread t_;
};

// Content-Length comes from the body's size: for {"eco":"outro"} the header reads "Content-Length:
// 15". Connection: close tells the client no second request will follow.
QByteArray http200(const QByteArray& corpo)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo;
}

}

class TstClienteRest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    ServidorRestTeste servidor_;

    ClienteRest cliente(quint16 porta, const QString& senha = senhaCerta)
    {
        ClienteRest c;
        c.servidor = "127.0.0.1";
        c.porta = porta;
        c.usuario = "posto";
        c.senha = senha;
        return c;
    }

    // Starts a server on the shared database and stops it again, then returns its port, so the
    // client meets no listener there.
    quint16 portaDeServidorParado()
    {
        ServidorRestTeste s;
        s.iniciar(dir_.filePath("central.db"), "posto", senhaCerta);
        s.parar();
        return s.porta;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // The first row carries one value of each column type. 9007199254740993 is 2^53+1, which a
        // double cannot hold exactly, so the integer must come back as an integer. The second row
        // is all nulls from GRANDE on.
        criarBanco(dir_.filePath("central.db"),
                   "create table VERSOES (APP text, VERSAO text, GRANDE integer, PRECO real, NOTA text, DADO blob);"
                   "insert into VERSOES values ('BrimoPosto', '1.0.0.1', 9007199254740993, 5.899, 'Atualização', x'00FF');"
                   "insert into VERSOES values ('Outro', '2.0.0.0', null, null, null, null);");
        // Started once for the whole test case; every test that is not given a fake peer uses this
        // port.
        servidor_.iniciar(dir_.filePath("central.db"), "posto", senhaCerta);
    }

    // Each row names a case that ativar turns into a peer; only the real server's correct echo
    // activates the client.
    void ativar_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("ativo");
        QTest::newRow("eco respondido") << "certo" << true;
        QTest::newRow("senha errada (401)") << "senha errada" << false;
        QTest::newRow("servidor parado") << "parado" << false;
        QTest::newRow("eco diferente") << "eco diferente" << false;
        QTest::newRow("corpo que não é JSON") << "lixo" << false;
        QTest::newRow("servidor mudo (tempo esgotado)") << "mudo" << false;
    }
    void ativar()
    {
        QFETCH(QString, caso);
        QFETCH(bool, ativo);
        // Owns the fake peer for this row. Its destructor runs at the end of the test and joins
        // the peer's thread.
        std::unique_ptr<RespostaFixa> falso;
        if (caso == "eco diferente")
            falso = std::make_unique<RespostaFixa>(http200(R"({"eco":"outro"})"));
        else if (caso == "lixo")
            falso = std::make_unique<RespostaFixa>(http200("<html>ok</html>"));
        else if (caso == "mudo")
            falso = std::make_unique<RespostaFixa>(QByteArray());
        // Port choice: a fake peer's port if one was made, else a stopped server's port for
        // "parado", else the shared server.
        const quint16 porta = falso ? falso->porta : caso == "parado" ? portaDeServidorParado() : servidor_.porta;

        ClienteRest c = cliente(porta, caso == "senha errada" ? "errada" : senhaCerta);
        // 500 ms keeps the silent row short. RespostaFixa waits up to 30 s, so the client gives up
        // first.
        c.tempoRequisicaoMs = 500;
        QVERIFY(!c.ativo());
        c.ativar();
        QCOMPARE(c.ativo(), ativo);
        // ultimaFalha is empty exactly when activation succeeded.
        QCOMPARE(c.ultimaFalha().isEmpty(), ativo);
        QVERIFY(!c.ultimaFalha().contains(senhaCerta));
        c.desativar();
        QVERIFY(!c.ativo());
    }

    void ativarSemConfiguracaoLevantaErro_data()
    {
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<int>("porta");
        QTest::newRow("servidor vazio") << "" << 8083;
        QTest::newRow("porta zero") << "127.0.0.1" << 0;
        QTest::newRow("porta acima de 65535") << "127.0.0.1" << 70000;
        QTest::newRow("servidor com barra") << "127.0.0.1/x" << 8083;
    }
    void ativarSemConfiguracaoLevantaErro()
    {
        QFETCH(QString, servidor);
        QFETCH(int, porta);
        // Port 0 is only a starting value; the row's servidor and porta replace both settings
        // before ativar.
        ClienteRest c = cliente(quint16(0));
        c.servidor = servidor;
        c.porta = porta;
        QVERIFY_THROWS_EXCEPTION(Erro, c.ativar());
        QVERIFY(!c.ativo());
    }

    void selecionarComParametros()
    {
        ClienteRest c = cliente(servidor_.porta);
        // Leading and trailing spaces and a double space stay in the SQL; :APP is bound from the
        // map.
        const ResultadoRest r = c.selecionar(" select * from VERSOES  where APP = :APP ", {{"APP", "BrimoPosto"}});
        QCOMPARE(r.quantidade(), 1);
        QCOMPARE(r.valor(0, "versao").toString(), QString("1.0.0.1"));  // names regardless of case
        QCOMPARE(r.valor(0, "GRANDE").toLongLong(), 9007199254740993LL);
        QCOMPARE(r.valor(0, "PRECO").toDouble(), 5.899);
        QCOMPARE(r.valor(0, "NOTA").toString(), QString("Atualização"));
        // The length is passed explicitly so the leading NUL byte counts as data.
        QCOMPARE(r.valor(0, "DADO").toByteArray(), QByteArray("\x00\xFF", 2));
        // A row index past the end yields a null value, while an unknown column name throws.
        QVERIFY(r.valor(1, "VERSAO").isNull());  // no such row
        QVERIFY_THROWS_EXCEPTION(Erro, r.valor(0, "NAO_EXISTE"));

        const ResultadoRest nulos = c.selecionar("select * from VERSOES where APP = :APP", {{"APP", "Outro"}});
        QVERIFY(nulos.valor(0, "GRANDE").isNull());
        QVERIFY(nulos.valor(0, "NOTA").isNull());

        // No rows match, yet the column names are still reported in select order.
        const ResultadoRest nada = c.selecionar("select APP, VERSAO from VERSOES where APP = :APP", {{"APP", "X"}});
        QVERIFY(nada.vazio());
        QCOMPARE(nada.colunas(), QStringList({"APP", "VERSAO"}));
    }

    void selecionarFalhaLevantaErro_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensagem");
        // The mensagem column is matched as a substring of the Erro text, not compared whole.
        QTest::newRow("insert") << "insert into VERSOES (APP) values ('x')" << "" << "Somente um comando SELECT";
        QTest::newRow("dois comandos") << "select 1; delete from VERSOES" << "" << "Somente um comando SQL";
        QTest::newRow("parâmetro sem valor") << "select * from VERSOES where APP = :APP" << "" << "Parâmetro sem valor: APP";
        QTest::newRow("senha errada") << "select 1" << "senha errada" << "HTTP 401";
        QTest::newRow("servidor parado") << "select 1" << "parado" << "Falha na comunicação";
    }
    void selecionarFalhaLevantaErro()
    {
        QFETCH(QString, sql);
        QFETCH(QString, caso);
        QFETCH(QString, mensagem);
        // For "parado" the port is a stopped server's; for "senha errada" the password is wrong,
        // which the shared server answers with 401.
        ClienteRest c = cliente(caso == "parado" ? portaDeServidorParado() : servidor_.porta,
                                caso == "senha errada" ? "errada" : senhaCerta);
        try {
            c.selecionar(sql);
            // Reached only if selecionar returned normally, which fails the row.
            QFAIL("sem erro");
        } catch (const Erro& e) {
            QVERIFY2(e.mensagem().contains(mensagem), qPrintable(e.mensagem()));
            QVERIFY(!e.mensagem().contains(senhaCerta));
        }
    }
};

QTEST_GUILESS_MAIN(TstClienteRest)
#include "tst_clienterest.moc"
