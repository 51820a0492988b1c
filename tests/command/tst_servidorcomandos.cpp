#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "command/ServidorComandos.h"
#include "station/BancoPosto.h"
#include "station/uDM.h"
#include "tests/command/ClienteLinha.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

// The command server over real TCP on loopback, with a thread playing the adapter and
// the demo station in a real SQLite file for the nozzle lookup.
class TstServidorComandos : public QObject {
    Q_OBJECT

    void executarSql(const QString& sql)
    {
        auto lk = dm.travar();
        dm.sqltemp.fechar();
        dm.sqltemp.definirSql(sql);
        dm.sqltemp.executar();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pasta.isValid());
        PastaPosto::definir(pasta.path());
        criarBancoPosto(pasta.filePath(QStringLiteral("posto.db")), true);
        dm.Conexao.servidor = QStringLiteral("sqlite:posto.db");
        dm.Conexao.conectar();
        executarSql(QStringLiteral("UPDATE BICOS SET TABELA_PRECO=' 3 ' WHERE NRBICO='005'"));
        executarSql(QStringLiteral("UPDATE BICOS SET NRBICO='1234' WHERE NRBICO='004'"));
        servidor.ativar(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QVERIFY(servidor.ativo());
        porta = servidor.porta();
        QVERIFY(porta != 0);
    }
    void init()
    {
        dm.cdsEncerrante.esvaziar();
        dm.Conexao.conectar();
    }

    void conexao_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::newRow("LF") << QByteArray("CONEXAO\n");
        QTest::newRow("CR LF") << QByteArray("CONEXAO\r\n");
    }
    void conexao()
    {
        QFETCH(QByteArray, linha);
        const Resposta r = enviarLinha(porta, linha);
        QVERIFY(r.conectou);
        QVERIFY(r.fechou);
        QCOMPARE(r.dados, QByteArray("OK\r\n"));
        QVERIFY(!dm.cdsEncerrante.registro());
    }

    // Each command as queued, answered by the adapter with the totalizer or the result text.
    void comando_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<double>("encerrante");
        QTest::addColumn<QString>("retorno");
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("bico");
        QTest::addColumn<QString>("nrbico");
        QTest::addColumn<double>("preco");
        QTest::addColumn<double>("decimais");
        QTest::addColumn<QString>("tabela");
        QTest::addColumn<QByteArray>("resposta");
        const auto e = [](const char* nome, const QByteArray& linha, double valor, const QString& bico,
                          const QByteArray& resposta) {
            QTest::newRow(nome) << linha << valor << QString() << "E" << bico << "" << 0.0 << 0.0 << "" << resposta;
        };
        e("totalizador", "|E|7|\n", 123456.78, "7", "123456,78\r\n");
        e("menos um", "|E|7|\r\n", -1, "7", "-1\r\n");
        e("texto fora das barras", "x|E|07|resto\n", 1.5, "07", "1,5\r\n");
        e("campo vazio", "|E||7|\n", 2, "", "2\r\n");
        e("mais de 100 campos", "|E|7|" + QByteArray(300, 'x').replace("xxx", "xx|") + "\n", 3, "7", "3\r\n");
        e("bico cortado", "|E|12345678901|\n", 4, "1234567890", "4\r\n");
        e("fora do ASCII", "|E|7\xc3\xa9|\n", 5, "7??", "5\r\n");
        e("linha no limite", QByteArray("|E|7|").leftJustified(ServidorComandos::tamanhoMaximoLinha, ' ') + "\r\n",
          6, "7", "6\r\n");
        const auto p = [](const char* nome, const QByteArray& linha, const QString& retorno, const QString& comando,
                          const QString& bico, const QString& nrbico, double preco, double decimais,
                          const QString& tabela, const QByteArray& resposta) {
            QTest::newRow(nome) << linha << 0.0 << retorno << comando << bico << nrbico << preco << decimais << tabela
                                << resposta;
        };
        p("preco", "|P|1|5,899|3|\n", "Preco alterado", "P", "01", "1", 5.899, 3, "", "Preco alterado\r\n");
        p("nivel 1, tabela", "|1|6|4,5|2|\r\n", "ok", "1", "06", "6", 4.5, 2, "2", "ok\r\n");
        p("nivel 2, tabela aparada", "|2|005|6,1|3|\n", "ok", "2", "05", "005", 6.1, 3, "3", "ok\r\n");
        p("quatro digitos", "|P|1234|1,0|0|\n", "ok", "P", "04", "1234", 1.0, 0, "", "ok\r\n");
        p("bico ausente", "|P|99|5,899|3|\n", "falhou", "P", "", "99", 5.899, 3, "", "falhou\r\n");
        p("decimais em 8 bits", "|P|1|5,899|259|\n", "ok", "P", "01", "1", 5.899, 3, "", "ok\r\n");
        p("retorno fora do ASCII", "|P|1|5,899|3|\n", "Preço não alterado", "P", "01", "1", 5.899, 3, "",
          "Pre?o n?o alterado\r\n");
    }
    void comando()
    {
        QFETCH(QByteArray, linha);
        QFETCH(double, encerrante);
        QFETCH(QString, retorno);
        std::vector<RegistroComando> recebidos;
        {
            ConsumidorTeste adaptador(dm.cdsEncerrante, [encerrante, retorno](RegistroComando& r) {
                r.ENCERRANTE = encerrante;
                r.RETORNO = retorno;
            });
            const Resposta r = enviarLinha(porta, linha);
            QVERIFY(r.fechou);
            QTEST(r.dados, "resposta");
            recebidos = adaptador.recebidos();
        }
        QCOMPARE(recebidos.size(), size_t(1));
        const RegistroComando& c = recebidos.front();
        QTEST(c.COMANDO, "comando");
        QTEST(c.BICO, "bico");
        QTEST(c.NRBICO, "nrbico");
        QTEST(c.PRECO, "preco");
        QTEST(c.DECIMAL, "decimais");
        QTEST(c.TABELA_PRECO, "tabela");
        QVERIFY(!dm.cdsEncerrante.registro());  // the reply empties the queue
    }

    void semResposta_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<bool>("semBanco");
        QTest::newRow("sem barra inicial") << QByteArray("P|12|5,899|3\n") << false;
        QTest::newRow("preco com ponto") << QByteArray("|P|1|5.899|3|\n") << false;
        QTest::newRow("bico nao numerico") << QByteArray("|P|x|5,899|3|\n") << false;
        QTest::newRow("decimais nao numericos") << QByteArray("|1|1|5,899|y|\n") << false;
        QTest::newRow("sem preco") << QByteArray("|2|1|\n") << false;
        QTest::newRow("codigo desconhecido") << QByteArray("|X|1|\n") << false;
        QTest::newRow("codigo minusculo") << QByteArray("|e|1|\n") << false;
        QTest::newRow("linha vazia") << QByteArray("\n") << false;
        QTest::newRow("sem campos") << QByteArray("E 7\n") << false;
        QTest::newRow("conexao com sobra") << QByteArray("CONEXAO \n") << false;
        QTest::newRow("linha longa demais") << QByteArray("|E|7|").leftJustified(ServidorComandos::tamanhoMaximoLinha + 1, ' ') + "\n" << false;
        QTest::newRow("sem fim de linha") << QByteArray("|E|7|").leftJustified(3 * ServidorComandos::tamanhoMaximoLinha, ' ') << false;
        QTest::newRow("banco fora do ar") << QByteArray("|P|1|5,899|3|\n") << true;
    }
    void semResposta()
    {
        QFETCH(QByteArray, linha);
        QFETCH(bool, semBanco);
        if (semBanco) {
            auto lk = dm.travar();
            dm.Conexao.desconectar();
        }
        // A processed record left by an earlier command must survive a refused line.
        RegistroComando antes;
        antes.BICO = QStringLiteral("anterior");
        dm.cdsEncerrante.postar(antes);
        dm.cdsEncerrante.concluir([](RegistroComando& r) { r.RETORNO = QStringLiteral("feito"); });

        const Resposta r = enviarLinha(porta, linha);
        QVERIFY(r.conectou);
        QVERIFY(r.fechou);
        QVERIFY(r.dados.isEmpty());
        const auto depois = dm.cdsEncerrante.registro();
        QVERIFY(depois);
        QCOMPARE(depois->BICO, QStringLiteral("anterior"));
        QCOMPARE(depois->RETORNO, QStringLiteral("feito"));
    }

    // The nozzle lookup shares the one connection: it waits while another thread holds
    // the database lock, and goes on once it is released.
    void buscaDoBicoEsperaTravaDoBanco()
    {
        ConsumidorTeste adaptador(dm.cdsEncerrante, [](RegistroComando& r) { r.RETORNO = QStringLiteral("ok"); });
        auto trava = dm.travar();
        Resposta r;
        std::unique_ptr<QThread> cliente(QThread::create([this, &r] { r = enviarLinha(porta, "|P|1|5,899|3|\n"); }));
        cliente->start();
        QTest::qWait(500);
        QVERIFY(adaptador.recebidos().empty());
        trava.unlock();
        QVERIFY(cliente->wait());
        QCOMPARE(r.dados, QByteArray("ok\r\n"));
    }

    void clientesSimultaneos_data()
    {
        QTest::addColumn<int>("clientes");
        QTest::newRow("2") << 2;
        QTest::newRow("64") << 64;
    }
    void clientesSimultaneos()
    {
        QFETCH(int, clientes);
        // Each client asks for its own nozzle and must get that nozzle's number back.
        ConsumidorTeste adaptador(dm.cdsEncerrante, [](RegistroComando& r) { r.ENCERRANTE = r.BICO.toInt(); });
        std::vector<Resposta> respostas(clientes);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < clientes; ++i) {
            threads.emplace_back(QThread::create([this, i, &respostas] {
                respostas[i] = enviarLinha(porta, QStringLiteral("|E|%1|\n").arg(i + 1).toLatin1());
            }));
            threads.back()->start();
        }
        for (auto& t : threads)
            QVERIFY(t->wait());
        for (int i = 0; i < clientes; ++i)
            QCOMPARE(respostas[i].dados, QByteArray::number(i + 1) + "\r\n");
        QCOMPARE(adaptador.recebidos().size(), size_t(clientes));
    }

    void paradaSemResposta()
    {
        // No adapter consumes: one client waits for its reply, the other for the slot.
        ServidorComandos outro(dm);
        outro.ativar(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QVERIFY(outro.ativo());
        std::vector<Resposta> respostas(2);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back(QThread::create([&outro, i, &respostas] {
                respostas[i] = enviarLinha(outro.porta(), QStringLiteral("|E|%1|\n").arg(i + 1).toLatin1(),
                                           ServidorComandos::esperaDesativacaoMs);
            }));
            threads.back()->start();
        }
        QTRY_VERIFY(dm.cdsEncerrante.pendente());
        outro.desativar();
        QVERIFY(!outro.ativo());
        for (auto& t : threads)
            QVERIFY(t->wait());
        for (const Resposta& r : respostas) {
            QVERIFY(r.conectou);
            QVERIFY(r.fechou);
            QVERIFY(r.dados.isEmpty());
        }
        // The waiting command stays in the queue; the next command replaces it.
        const auto resto = dm.cdsEncerrante.pendente();
        QVERIFY(resto);
        QVERIFY(resto->BICO == QLatin1String("1") || resto->BICO == QLatin1String("2"));
    }

    void somenteLoopback()
    {
        QHostAddress outroEndereco;
        for (const QHostAddress& e : QNetworkInterface::allAddresses()) {
            if (e.protocol() == QAbstractSocket::IPv4Protocol && !e.isLoopback())
                outroEndereco = e;
        }
        if (outroEndereco.isNull())
            QSKIP("this machine has no IPv4 address besides loopback");
        QTcpSocket s;
        s.connectToHost(outroEndereco, porta);
        QVERIFY(!s.waitForConnected(10000));
        QCOMPARE(s.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void portaOcupada()
    {
        QTcpServer ocupante;
        QVERIFY(ocupante.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        ServidorComandos outro(dm);
        QVERIFY_THROWS_EXCEPTION(Erro, outro.ativar(QHostAddress(QStringLiteral("127.0.0.1")), ocupante.serverPort()));
        QVERIFY(!outro.ativo());
    }

private:
    QTemporaryDir pasta;
    Tdm dm;
    ServidorComandos servidor{dm};
    quint16 porta = 0;
};

QTEST_GUILESS_MAIN(TstServidorComandos)
#include "tst_servidorcomandos.moc"
