/*
 * Starts brimo-rest through ServidorRestTeste on a temporary SQLite database whose table T has
 * three rows, and speaks raw HTTP to it. pedido builds a request carrying Basic credentials for
 * user posto, enviar sends raw bytes to a port and returns a RespostaHttp, and jsonDe reads the
 * JSON body. Two servers share the same database file: servidor_ with its defaults and limitado_
 * with small time, row, byte and connection-deadline limits. Cases cover authentication, the
 * single-SELECT rule, malformed input and its status codes, gzip both ways, query limits, risky
 * SQLite functions, connection lifetime, echo during a long select, running out of descriptors and
 * refusing to start without a password.
 */
#include "tests/suporte/ClienteHttpTeste.h"
#include "tests/suporte/ServidorRestTeste.h"
#include "base/Gzip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QByteArray senha = "s3nh@-Secreta";
const QByteArray base = "/TDmPrincipal.RESTDWPoolerDB1/";

// A request with this test's credentials unless told otherwise.
QByteArray pedido(const QByteArray& caminho, const QByteArray& corpo, const QByteArray& extras = {},
                  const QByteArray& autorizacao = basic("posto:" + senha), const QByteArray& metodo = "POST")
{
    return requisicao(caminho, corpo, extras, autorizacao, metodo);
}

// Sends SQL as the "sql" member of a JSON body to the selecionar resource, with this test's
// credentials.
QByteArray selecionar(const QByteArray& sql)
{
    return pedido(base + "selecionar", QJsonDocument(QJsonObject{{"sql", QString::fromUtf8(sql)}}).toJson());
}

}

class TstBrimoRest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    ServidorRestTeste servidor_;
    ServidorRestTeste limitado_;  // small limits, so the tests reach them quickly

    // Proves a refused request changed nothing: T must still count 3 rows, read through servidor_.
    void contagemInalterada()
    {
        const RespostaHttp r = enviar(servidor_.porta, selecionar("select count(*) as N from T"));
        QCOMPARE(r.status, 200);
        QCOMPARE(jsonDe(r)["linhas"].toArray()[0].toArray()[0].toInt(), 3);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        criarBanco(dir_.filePath("central.db"),
                   "create table T (ID integer, NOME text);"
                   "insert into T values (1, 'um'), (2, 'dois'), (3, 'três');");
        servidor_.iniciar(dir_.filePath("central.db"), "posto", senha);
        limitado_.iniciar(dir_.filePath("central.db"), "posto", senha,
                          {"--limite-ms", "3000", "--maximo-linhas", "1000", "--maximo-bytes", "100000",
                           "--prazo-conexao-ms", "5000"});
    }

    void semCredenciaisValidas401_data()
    {
        QTest::addColumn<QByteArray>("autorizacao");
        QTest::addColumn<QByteArray>("recurso");
        QTest::newRow("sem Authorization") << QByteArray() << QByteArray("selecionar");
        QTest::newRow("senha errada") << basic("posto:errada") << QByteArray("selecionar");
        // The right password with one extra character must fail, so a match on a prefix alone is
        // not enough.
        QTest::newRow("senha com prefixo certo") << basic("posto:" + senha + "x") << QByteArray("eco");
        QTest::newRow("usuário errado") << basic("outro:" + senha) << QByteArray("eco");
        QTest::newRow("sem dois-pontos") << basic("posto" + senha) << QByteArray("eco");
        QTest::newRow("base64 inválido") << QByteArray("Basic !!!") << QByteArray("eco");
        QTest::newRow("outro esquema") << QByteArray("Bearer abc") << QByteArray("eco");
        // An unknown resource with bad credentials gets 401, not 404: credentials are checked
        // before the resource is looked up.
        QTest::newRow("recurso desconhecido") << basic("posto:errada") << QByteArray("nada");
    }
    void semCredenciaisValidas401()
    {
        QFETCH(QByteArray, autorizacao);
        QFETCH(QByteArray, recurso);
        // The selecionar body is a delete, so a server that ran it before checking credentials
        // would leave fewer rows, which contagemInalterada catches.
        const QByteArray corpo = recurso == "eco" ? R"({"eco":"x"})" : R"({"sql":"delete from T"})";
        const RespostaHttp r = enviar(servidor_.porta, pedido(base + recurso, corpo, {}, autorizacao));
        QCOMPARE(r.status, 401);
        // Each 401 carries a Basic challenge.
        QVERIFY(r.cabecalhos.value("www-authenticate").startsWith("Basic realm="));
        QVERIFY(jsonDe(r)["erro"].isString());
        contagemInalterada();
    }

    void somenteUmSelect_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("insert") << QByteArray("insert into T values (9, 'x')");
        QTest::newRow("update") << QByteArray("update T set NOME = 'x'");
        QTest::newRow("select e delete") << QByteArray("SELECT 1; DELETE FROM T");
        // The comment ends at the newline, so the semicolon and delete after it are still a second
        // statement.
        QTest::newRow("select, comentário e delete") << QByteArray("select 1 -- x\n; delete from T");
        QTest::newRow("dois selects") << QByteArray("select 1; select 2");
        QTest::newRow("pragma de escrita") << QByteArray("PRAGMA user_version = 5");
        QTest::newRow("pragma de leitura") << QByteArray("pragma table_info(T)");
        // A statement starting with WITH can still end in a delete.
        QTest::newRow("with e delete") << QByteArray("WITH x AS (SELECT 1) DELETE FROM T");
        QTest::newRow("attach") << QByteArray("ATTACH 'outro.db' AS o");
        QTest::newRow("drop") << QByteArray("drop table T");
        QTest::newRow("begin") << QByteArray("begin immediate");
    }
    void somenteUmSelect()
    {
        QFETCH(QByteArray, sql);
        const RespostaHttp r = enviar(servidor_.porta, selecionar(sql));
        QCOMPARE(r.status, 403);
        // Every refusal of this kind has an error starting with "Somente".
        QVERIFY(jsonDe(r)["erro"].toString().startsWith("Somente"));
        contagemInalterada();
    }

    void entradaMalformada_data()
    {
        QTest::addColumn<QByteArray>("bruto");
        QTest::addColumn<int>("status");
        const QByteArray sel = base + "selecionar";
        QTest::newRow("JSON truncado") << pedido(sel, R"({"sql": "select 1")") << 400;
        QTest::newRow("JSON que não é objeto") << pedido(sel, R"(["select 1"])") << 400;
        QTest::newRow("corpo vazio") << pedido(sel, "") << 400;
        QTest::newRow("sem sql") << pedido(sel, R"({"consulta": "select 1"})") << 400;
        QTest::newRow("parametros não objeto") << pedido(sel, R"({"sql": "select :a", "parametros": [1]})") << 400;
        QTest::newRow("parâmetro objeto") << pedido(sel, R"({"sql": "select :a", "parametros": {"a": {}}})") << 400;
        QTest::newRow("parâmetro a mais") << pedido(sel, R"({"sql": "select 1", "parametros": {"a": 1}})") << 400;
        QTest::newRow("parâmetro sem nome") << pedido(sel, R"({"sql": "select ?"})") << 400;
        QTest::newRow("tabela inexistente") << pedido(sel, R"({"sql": "select * from NADA"})") << 400;
        QTest::newRow("eco sem texto") << pedido(base + "eco", R"({"eco": 1})") << 400;
        QTest::newRow("linha HTTP inválida") << QByteArray("LIXO\r\n\r\n") << 400;
        // Qt HTTP Server drops a header block it cannot read, credentials included.
        QTest::newRow("bytes binários") << QByteArray("\x00\xff\x01\x02 / HTTP/1.1\r\n\xff\r\n\r\n", 27) << 401;
        QTest::newRow("cabeçalho sem dois-pontos") << pedido(sel, "{}", "Cabecalho-invalido\r\n") << 401;
        QTest::newRow("Content-Length inválido")
            << QByteArray("POST " + sel + " HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 401;
        QTest::newRow("cabeçalho sem fim") << QByteArray("POST / HTTP/1.1\r\nX: " + QByteArray(20000, 'a')) << 400;
        QTest::newRow("cabeçalho grande inteiro")
            << pedido(base + "eco", R"({"eco":"x"})", "X: " + QByteArray(20000, 'a') + "\r\n") << 400;
        // The JSON escape puts a NUL byte into the SQL; the request is refused with 400 rather
        // than the text before the NUL being run.
        QTest::newRow("NUL no comando")
            << pedido(sel, R"({"sql": "select 1\u0000; delete from T"})") << 400;
        // 2000000 bytes is past 1 MiB (1048576), so 413.
        QTest::newRow("corpo acima de 1 MiB")
            << QByteArray("POST " + sel + " HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n" + QByteArray(2000000, ' '))
            << 413;
        // A chunked body has no length up front, so 411 Length Required.
        QTest::newRow("chunked")
            << QByteArray("POST " + sel + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 411;
        // Declared gzip with a plain body cannot be inflated: 400.
        QTest::newRow("gzip inválido") << pedido(sel, R"({"sql":"select 1"})", "Content-Encoding: gzip\r\n") << 400;
        // 2 << 20 is 2097152 spaces, which compress small but inflate past 1 MiB; this gets 400,
        // not the 413 of a plain body that size.
        QTest::newRow("gzip que incha acima de 1 MiB")
            << pedido(sel, Gzip::comprimir("{\"sql\":\"select 1\",\"x\":\"" + QByteArray(2 << 20, ' ') + "\"}"),
                          "Content-Encoding: gzip\r\n") << 400;
        // An encoding other than gzip gets 415.
        QTest::newRow("codificação desconhecida") << pedido(sel, "{}", "Content-Encoding: br\r\n") << 415;
        QTest::newRow("recurso desconhecido") << pedido(base + "executar", "{}") << 404;
        QTest::newRow("outro pooler") << pedido("/OutroPooler/selecionar", "{}") << 404;
        // Only POST is accepted; GET gets 405.
        QTest::newRow("GET") << pedido(base + "eco", "", {}, basic("posto:" + senha), "GET") << 405;
    }
    void entradaMalformada()
    {
        QFETCH(QByteArray, bruto);
        QFETCH(int, status);
        const RespostaHttp r = enviar(servidor_.porta, bruto);
        QCOMPARE(r.status, status);
        // Even raw garbage gets a JSON body with an "erro" string.
        QVERIFY(jsonDe(r)["erro"].isString());
        // The server is still there and answering.
        QCOMPARE(enviar(servidor_.porta, pedido(base + "eco", R"({"eco":"ok"})")).status, 200);
    }

    void gzipNosDoisSentidos_data()
    {
        QTest::addColumn<bool>("pedidoComprimido");
        QTest::addColumn<bool>("aceitaGzip");
        QTest::newRow("gzip nos dois sentidos") << true << true;
        QTest::newRow("só o pedido") << true << false;
        QTest::newRow("só a resposta") << false << true;
        QTest::newRow("nenhum") << false << false;
    }
    void gzipNosDoisSentidos()
    {
        QFETCH(bool, pedidoComprimido);
        QFETCH(bool, aceitaGzip);
        // The named parameter :ID is bound from "parametros"; ID 3 selects "três".
        const QByteArray json = R"({"sql":"select NOME from T where ID = :ID","parametros":{"ID":3}})";
        QByteArray extras;
        if (pedidoComprimido)
            extras += "Content-Encoding: gzip\r\n";
        if (aceitaGzip)
            extras += "Accept-Encoding: deflate, gzip\r\n";
        const RespostaHttp r = enviar(servidor_.porta, pedido(base + "selecionar",
                                                                  pedidoComprimido ? Gzip::comprimir(json) : json, extras));
        QCOMPARE(r.status, 200);
        // The answer is compressed exactly when the client accepted gzip, whatever the request
        // used.
        QCOMPARE(r.cabecalhos.value("content-encoding") == "gzip", aceitaGzip);
        // Inflating is capped at 1 MiB; value_or("") turns a failure into an empty body, so the
        // JSON checks below fail instead of the test crashing.
        const QByteArray corpo = aceitaGzip ? Gzip::descomprimir(r.corpo, 1 << 20).value_or("") : r.corpo;
        const QJsonObject o = QJsonDocument::fromJson(corpo).object();
        QCOMPARE(o["colunas"].toArray(), QJsonArray({"NOME"}));
        QCOMPARE(o["linhas"].toArray(), QJsonArray({QJsonArray({"três"})}));
    }

    // A query beyond the time, rows or bytes of an answer gets a clear error, and the
    // server goes on answering.
    void limitesDaConsulta_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("erro");
        // A single value of 900000000 bytes is far past limitado_'s 100000-byte answer limit.
        QTest::newRow("valor enorme") << QByteArray("select randomblob(900000000)") << "bytes";
        QTest::newRow("zeroblob enorme") << QByteArray("select zeroblob(900000000)") << "bytes";
        // 90 rows of 2000 bytes make 180000 bytes: each value and the row count are within limits,
        // only the sum is not.
        QTest::newRow("bytes somados") << QByteArray("with recursive c(x) as (select 1 union all select x + 1 from c "
                                                     "limit 90) select randomblob(2000) from c") << "bytes";
        // Unbounded recursion of small values reaches the 1000-row limit long before the byte
        // limit.
        QTest::newRow("linhas") << QByteArray("with recursive c(x) as (select 1 union all select x + 1 from c) "
                                              "select x from c") << "linhas";
        // max(x) returns a single row, so only the 3000 ms time limit can stop it.
        QTest::newRow("sem fim") << QByteArray("with recursive c(x) as (select 1 union all select x + 1 from c) "
                                               "select max(x) from c") << "ms";
    }
    void limitesDaConsulta()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, erro);
        const RespostaHttp r = enviar(limitado_.porta, selecionar(sql));
        // Each limit is reported as a 500 with the limit named in the error.
        QCOMPARE(r.status, 500);
        QVERIFY2(jsonDe(r)["erro"].toString().contains(erro), r.corpo.constData());
        // Within the limits a query is answered in full.
        const RespostaHttp ok = enviar(limitado_.porta, selecionar("with recursive c(x) as (select 1 union all "
                                                                   "select x + 1 from c limit 100) select x from c"));
        QCOMPARE(ok.status, 200);
        QCOMPARE(jsonDe(ok)["linhas"].toArray().size(), 100);
    }

    // SQLite functions that could reach outside the process or run past the time cap in
    // one call are refused within the cap; the ordinary ones still work.
    void funcoesDoSqlite_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("texto");  // the value, or a part of the error
        QTest::newRow("fts3_tokenizer de dois argumentos")
            << QByteArray("select fts3_tokenizer('outro', fts3_tokenizer('simple'))") << 500 << "fts3";
        QTest::newRow("printf com precisão enorme") << QByteArray("select printf('%.*c', 2147483647, 'x')") << 500
                                                    << "printf";
        QTest::newRow("format com largura enorme") << QByteArray("select format('%2147483647d', 1)") << 500
                                                   << "printf";
        // Expected " 3.14|ab|7|%|xxx|5  ": %5.2f pads 3.14 to width 5, %.3c repeats 'x' three
        // times, and %*d with width -3 left-justifies 5 in three places.
        QTest::newRow("printf comum") << QByteArray("select printf('%5.2f|%s|%d|%%|%.3c|%*d', 3.14159, 'ab', 7, "
                                                    "'x', -3, 5)")
                                      << 200 << " 3.14|ab|7|%|xxx|5  ";
        // %-3s pads "a" to "a  ", and %q doubles the quote in it's to give it''s.
        QTest::newRow("format comum") << QByteArray("select format('%-3s|%q', 'a', 'it''s')") << 200 << "a  |it''s";
    }
    void funcoesDoSqlite()
    {
        QFETCH(QByteArray, sql);
        QFETCH(int, status);
        QFETCH(QString, texto);
        QElapsedTimer t;
        t.start();
        const RespostaHttp r = enviar(limitado_.porta, selecionar(sql));
        // The whole request, refusal included, must finish inside limitado_'s 3000 ms cap.
        QVERIFY2(t.elapsed() < 3000, "passou do limite de tempo da consulta (3 s)");
        QCOMPARE(r.status, status);
        if (status == 200)
            QCOMPARE(jsonDe(r)["linhas"].toArray()[0].toArray()[0].toString(), texto);
        else
            QVERIFY2(jsonDe(r)["erro"].toString().contains(texto), r.corpo.constData());
    }

    // A client that never finishes its request loses the connection at the deadline, and a
    // refused one shortly after its answer, even when it never closes.
    void prazoDaConexao_data()
    {
        QTest::addColumn<QByteArray>("bruto");
        QTest::newRow("pedido pela metade") << QByteArray("POST " + base + "eco HTTP/1.1\r\nHost: x\r\n");
        // This header is refused, but the client keeps its side open, so the server must close the
        // connection itself.
        QTest::newRow("cabeçalho grande demais") << QByteArray("POST / HTTP/1.1\r\nX: " + QByteArray(20000, 'a'));
    }
    void prazoDaConexao()
    {
        QFETCH(QByteArray, bruto);
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, limitado_.porta);
        QVERIFY(s.waitForConnected(30000));
        s.write(bruto);
        QVERIFY(s.waitForBytesWritten(30000));
        // limitado_ was started with a 5000 ms connection deadline; 15000 ms of waiting leaves
        // margin.
        QTRY_VERIFY_WITH_TIMEOUT(s.state() == QAbstractSocket::UnconnectedState, 15000);
    }

    // A good answer keeps the connection for the next request; any other closes it.
    void conexaoMantida()
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, servidor_.porta);
        QVERIFY(s.waitForConnected(30000));
        // Two requests on one socket both get 200, so the connection survived the first answer.
        for (int i = 0; i < 2; ++i) {
            s.write(pedido(base + "eco", R"({"eco":"ok"})"));
            QByteArray tudo;
            // Reads until respostaInteira sees a complete answer or 30 s pass without data.
            while (!respostaInteira(tudo) && s.waitForReadyRead(30000))
                tudo += s.readAll();
            QVERIFY2(tudo.startsWith("HTTP/1.1 200"), tudo.constData());
            QVERIFY(tudo.endsWith(R"("eco":"ok","servidor":"brimo-rest"})"));
        }
        // A non-text echo gets 400, after which the server closes the connection; the answer is
        // still readable once it is closed.
        s.write(pedido(base + "eco", R"({"eco":1})"));
        QTRY_VERIFY_WITH_TIMEOUT(s.state() == QAbstractSocket::UnconnectedState, 15000);
        QVERIFY(s.readAll().startsWith("HTTP/1.1 400"));
    }

    // The echo is answered while a select runs.
    void ecoDuranteConsulta()
    {
        QTcpSocket longa;
        longa.connectToHost(QHostAddress::LocalHost, limitado_.porta);
        QVERIFY(longa.waitForConnected(30000));
        // This select has no end, so only limitado_'s 3000 ms cap answers it.
        longa.write(selecionar("with recursive c(x) as (select 1 union all select x + 1 from c) select max(x) from c"));
        QVERIFY(longa.waitForBytesWritten(30000));
        // The 200 ms pause gives the select time to start, so the echo below arrives while it
        // runs.
        QTest::qWait(200);  // let the select start
        QCOMPARE(enviar(limitado_.porta, pedido(base + "eco", R"({"eco":"ok"})")).status, 200);
        // The long select must still have no answer when the echo returns, so the echo did not
        // wait behind it.
        QVERIFY2(!longa.waitForReadyRead(0), "the echo waited for the select");
        // The select is answered later, once the time cap ends it.
        QVERIFY(longa.waitForReadyRead(30000));
    }

    // Out of descriptors the server waits instead of spinning, and idle connections
    // make room for a real request.
    void semDescritores()
    {
        ServidorRestTeste apertado;
        // The 300 idle connections below outnumber the 128 passed to iniciar, driving the server
        // out of descriptors as the comment above describes.
        apertado.iniciar(dir_.filePath("central.db"), "posto", senha, {}, 128);
        std::vector<std::unique_ptr<QTcpSocket>> ociosas;
        for (int i = 0; i < 300; ++i) {
            ociosas.push_back(std::make_unique<QTcpSocket>());
            ociosas.back()->connectToHost(QHostAddress::LocalHost, apertado.porta);
            QVERIFY(ociosas.back()->waitForConnected(30000));
        }
        // Despite the idle connections, a real request is served.
        QCOMPARE(enviar(apertado.porta, pedido(base + "eco", R"({"eco":"ok"})")).status, 200);
        const qint64 antes = apertado.tempoDeCpuMs();
        QTest::qWait(1000);
        // Over one idle second the server may use under 300 ms of CPU, so it is not spinning on
        // accept.
        QVERIFY2(apertado.tempoDeCpuMs() - antes < 300, "brimo-rest girando sem descritores");
        // The server still answers after that second.
        QCOMPARE(enviar(apertado.porta, pedido(base + "eco", R"({"eco":"ok"})")).status, 200);
    }

    void semSenhaNaoInicia()
    {
        QProcess p;
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        // With BRIMO_REST_SENHA removed and no password option, the server must refuse to start.
        amb.remove("BRIMO_REST_SENHA");
        p.setProcessEnvironment(amb);
        p.start(QStringLiteral(BRIMO_BIN_DIR "/brimo-rest"),
                {"--porta", "0", "--banco", dir_.filePath("central.db"), "--usuario", "posto"});
        // Port 0 avoids a port clash; the process must end by itself with a nonzero code.
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(p.exitCode() != 0);
    }
};

QTEST_GUILESS_MAIN(TstBrimoRest)
#include "tst_brimorest.moc"
