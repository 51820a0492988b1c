#include "base/ArquivoIni.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/PastaPosto.h"
#include "command/ServidorComandos.h"
#include "station/BancoPosto.h"
#include "station/uDM.h"
#include "tests/suporte/ClienteLinha.h"
#include "tests/suporte/PostoTeste.h"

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

    // Starts 'outro' on a free port with these ConfigGeral.ini [POSTO] settings, which a
    // server reads at its activation only.
    void ativarCom(ServidorComandos& outro, const QList<QPair<QString, int>>& ajustes)
    {
        ArquivoIni geral(PastaPosto::arquivo(QStringLiteral("ConfigGeral.ini")));
        for (const auto& [chave, valor] : ajustes)
            geral.gravarInteiro(QStringLiteral("POSTO"), chave, valor);
        outro.ativar(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QFile::remove(geral.caminho());
    }

    // The replies to these lines, each on its own connection, from a server of that
    // concentrator with a thread playing its adapter; 'recebidos' is what it took.
    QList<QByteArray> respostasDoConcentrador(int concentrador, const QList<QByteArray>& linhas,
                                              std::vector<RegistroComando>& recebidos)
    {
        ServidorComandos outro(dm, fila);
        ativarCom(outro, {{QStringLiteral("CONCENTRADOR"), concentrador}});
        ConsumidorTeste adaptador(fila, [](RegistroComando& r) {
            r.ENCERRANTE = r.BICO.toInt();
            r.RETORNO = QStringLiteral("ok");
        });
        QList<QByteArray> respostas;
        for (const QByteArray& linha : linhas)
            respostas << enviarLinha(outro.porta(), linha).dados;
        recebidos = adaptador.recebidos();
        return respostas;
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
        fila.esvaziar();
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
        QVERIFY(!fila.registro());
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
        p("255 casas", "|P|1|5,899|255|\n", "ok", "P", "01", "1", 5.899, 255, "", "ok\r\n");
        p("meio milesimo sobe", "|P|1|0,0005|3|\n", "ok", "P", "01", "1", 0.0005, 3, "", "ok\r\n");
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
            ConsumidorTeste adaptador(fila, [encerrante, retorno](RegistroComando& r) {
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
        QVERIFY(!fila.registro());  // the reply empties the queue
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
        fila.postar(antes);
        fila.concluir(*fila.registro(), [](RegistroComando& r) { r.RETORNO = QStringLiteral("feito"); });

        const Resposta r = enviarLinha(porta, linha);
        QVERIFY(r.conectou);
        QVERIFY(r.fechou);
        QVERIFY(r.dados.isEmpty());
        const auto depois = fila.registro();
        QVERIFY(depois);
        QCOMPARE(depois->BICO, QStringLiteral("anterior"));
        QCOMPARE(depois->RETORNO, QStringLiteral("feito"));
    }

    // The nozzle lookup shares the one connection: it waits while another thread holds
    // the database lock, and goes on once it is released.
    void buscaDoBicoEsperaTravaDoBanco()
    {
        ConsumidorTeste adaptador(fila, [](RegistroComando& r) { r.RETORNO = QStringLiteral("ok"); });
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
        ConsumidorTeste adaptador(fila, [](RegistroComando& r) { r.ENCERRANTE = r.BICO.toInt(); });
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
        // No adapter consumes: one client waits for its reply, the other for the queue.
        ServidorComandos outro(dm, fila);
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
        QTRY_VERIFY(fila.registro());
        outro.desativar();
        QVERIFY(!outro.ativo());
        for (auto& t : threads)
            QVERIFY(t->wait());
        for (const Resposta& r : respostas) {
            QVERIFY(r.conectou);
            QVERIFY(r.fechou);
            QVERIFY(r.dados.isEmpty());
        }
        // Nothing of the stopped service is left for a later cycle to run.
        QVERIFY(!fila.registro());
    }

    // A client that closes its sending side right after its line still gets the reply,
    // and its command runs.
    void meiaConexao_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<QByteArray>("resposta");
        QTest::newRow("encerrante") << QByteArray("|E|7|\n") << QByteArray("7\r\n");
        QTest::newRow("preco") << QByteArray("|P|1|5,899|3|\r\n") << QByteArray("alterado\r\n");
        QTest::newRow("conexao") << QByteArray("CONEXAO\n") << QByteArray("OK\r\n");
    }
    void meiaConexao()
    {
        QFETCH(QByteArray, linha);
        ConsumidorTeste adaptador(fila, [](RegistroComando& r) {
            r.ENCERRANTE = r.BICO.toInt();
            r.RETORNO = QStringLiteral("alterado");
        });
        const Resposta r = enviarMeiaConexao(porta, linha);
        QVERIFY(r.fechou);
        QTEST(r.dados, "resposta");
    }

    // A price that converts but is no price at the concentrator is refused with a reply
    // and never queued: zero or above the ceiling as sent or at the decimals the
    // concentrator keeps, or decimals it does not take.
    void precoRecusado_data()
    {
        QTest::addColumn<int>("concentrador");
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<QByteArray>("resposta");
        const auto recusa = [](const QByteArray& preco, const char* teto = "99,999") {
            return "Preco recusado: " + preco + " nao e maior que zero e ate " + teto + "\r\n";
        };
        const auto casas = [](const QByteArray& n, const char* faixa) {
            return "Preco recusado: " + n + " casas decimais, fora de " + faixa + "\r\n";
        };
        QTest::newRow("zero") << 0 << QByteArray("|P|1|0|3|\n") << recusa("0");
        QTest::newRow("zero com virgula") << 0 << QByteArray("|1|1|0,000|3|\n") << recusa("0,000");
        QTest::newRow("negativo") << 0 << QByteArray("|P|1|-5,5|3|\n") << recusa("-5,5");
        QTest::newRow("1e308") << 0 << QByteArray("|2|1|1e308|3|\n") << recusa("1e308");
        QTest::newRow("10^20") << 0 << QByteArray("|P|1|100000000000000000000|3|\n") << recusa("100000000000000000000");
        QTest::newRow("acima do teto") << 0 << QByteArray("|P|1|99,9991|3|\n") << recusa("99,9991");
        QTest::newRow("zero nas casas") << 0 << QByteArray("|P|1|0,0001|3|\n") << recusa("0,0001 (0,000 com 3 casas)");
        QTest::newRow("nivel zero nas casas") << 0 << QByteArray("|1|2|0,0004|3|\n")
                                              << recusa("0,0004 (0,000 com 3 casas)");
        QTest::newRow("zero sem casas") << 0 << QByteArray("|P|1|0,4|0|\n") << recusa("0,4 (0 com 0 casas)");
        QTest::newRow("teto nas casas") << 0 << QByteArray("|P|1|99,9989|2|\n") << recusa("99,9989 (100,00 com 2 casas)");
        QTest::newRow("VLTech em milesimos") << 4 << QByteArray("|P|1|0,0004|9|\n") << recusa("0,0004 (0,000 com 3 casas)");
        QTest::newRow("259 casas") << 0 << QByteArray("|P|1|5,899|259|\n") << casas("259", "0 a 255");
        QTest::newRow("-253 casas") << 0 << QByteArray("|1|1|5,899|-253|\n") << casas("-253", "0 a 255");
        QTest::newRow("VLTech 256 casas") << 4 << QByteArray("|P|1|5,899|256|\n") << casas("256", "0 a 255");
        QTest::newRow("Hiro sem casas") << 3 << QByteArray("|P|1|5,899|0|\n") << casas("0", "1 a 4");
        QTest::newRow("Hiro 5 casas") << 3 << QByteArray("|2|1|5,899|5|\n") << casas("5", "1 a 4");
    }
    void precoRecusado()
    {
        QFETCH(int, concentrador);
        QFETCH(QByteArray, linha);
        std::vector<RegistroComando> recebidos;
        // The port is still in order afterwards: the ceiling itself is a price.
        const QList<QByteArray> r = respostasDoConcentrador(concentrador, {linha, "|P|1|99,999|3|\n"}, recebidos);
        QTEST(r[0], "resposta");
        QCOMPARE(r[1], QByteArray("ok\r\n"));
        QCOMPARE(recebidos.size(), size_t(1));
        QCOMPARE(recebidos.front().PRECO, 99.999);
    }

    // What the configured concentrator cannot carry out is answered at once and never
    // queued; what it can goes to the queue.
    void comandoDoConcentrador_data()
    {
        QTest::addColumn<int>("concentrador");
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<QByteArray>("resposta");
        const auto recusa = [](const char* nome, const char* comando) {
            return QByteArray("Comando recusado: o concentrador ") + nome + " nao executa o comando " + comando + "\r\n";
        };
        QTest::newRow("VLTech nivel 1") << 4 << QByteArray("|1|1|4,599|3|\n") << recusa("VLTECH", "1");
        QTest::newRow("VLTech nivel 2") << 4 << QByteArray("|2|1|4,599|3|\n") << recusa("VLTECH", "2");
        QTest::newRow("VLTech preco, casas sem uso") << 4 << QByteArray("|P|1|4,599|0|\n") << QByteArray("ok\r\n");
        QTest::newRow("VLTech encerrante") << 4 << QByteArray("|E|7|\n") << QByteArray("7\r\n");
        QTest::newRow("Hiro nivel, 4 casas") << 3 << QByteArray("|2|1|4,5999|4|\n") << QByteArray("ok\r\n");
        QTest::newRow("Hiro preco, 1 casa") << 3 << QByteArray("|P|1|4,5|1|\n") << QByteArray("ok\r\n");
        QTest::newRow("Companytec nivel") << 0 << QByteArray("|1|1|4,599|3|\n") << QByteArray("ok\r\n");
        QTest::newRow("EZTech encerrante") << 1 << QByteArray("|E|7|\n") << recusa("EZTECH", "E");
        QTest::newRow("VWTech preco") << 2 << QByteArray("|P|1|4,599|3|\n") << recusa("VWTECH", "P");
        QTest::newRow("fora da lista") << 9 << QByteArray("|E|7|\n") << recusa("9", "E");
    }
    void comandoDoConcentrador()
    {
        QFETCH(int, concentrador);
        QFETCH(QByteArray, linha);
        QFETCH(QByteArray, resposta);
        std::vector<RegistroComando> recebidos;
        QCOMPARE(respostasDoConcentrador(concentrador, {linha}, recebidos), QList<QByteArray>{resposta});
        QCOMPARE(recebidos.size(), size_t(resposta.startsWith("Comando recusado") ? 0 : 1));
    }

    // A command no cycle took leaves the queue at the end of its lifetime with a time-out
    // reply and one log line; the command behind it runs.
    void vidaDoComando()
    {
        QFile::remove(LogAutomacao::caminho());
        ServidorComandos outro(dm, fila);
        ativarCom(outro, {{QStringLiteral("TEMPO_VIDA_COMANDO"), 2}});
        std::vector<Resposta> respostas(2);
        std::vector<std::unique_ptr<QThread>> clientes;
        for (int i = 0; i < 2; ++i) {
            clientes.emplace_back(QThread::create([&outro, i, &respostas] {
                respostas[i] = enviarLinha(outro.porta(), QStringLiteral("|E|%1|\n").arg(i + 1).toLatin1());
            }));
            clientes.back()->start();
            QTRY_VERIFY(fila.registro());  // the first one is queued before the second is sent
        }
        QVERIFY(clientes[0]->wait());
        QCOMPARE(respostas[0].dados, QByteArray("Tempo esgotado: comando E nao concluido em 2 s\r\n"));
        // Between the first command leaving and the second arriving the queue is empty.
        QTRY_COMPARE(fila.registro().value_or(RegistroComando{}).BICO, QStringLiteral("2"));
        ConsumidorTeste adaptador(fila, [](RegistroComando& r) { r.ENCERRANTE = r.BICO.toInt(); });
        QVERIFY(clientes[1]->wait());
        QCOMPARE(respostas[1].dados, QByteArray("2\r\n"));
        QCOMPARE(adaptador.recebidos().size(), size_t(1));
        QCOMPARE(linhasDoLog(), QStringList{QString::fromUtf8(" - Comando E do bico 1 retirado da fila: não concluído em 2 s")});
        QCOMPARE(fila.retirados(), quint64(1));
    }

    // A command a cycle took is never withdrawn: its client gets the real result however
    // late it comes. The lifetime counts from a command's arrival, so the one waiting in
    // line behind it times out meanwhile.
    void comandoTomadoNuncaRetirado()
    {
        QFile::remove(LogAutomacao::caminho());
        ServidorComandos outro(dm, fila);
        ativarCom(outro, {{QStringLiteral("TEMPO_VIDA_COMANDO"), 1}});
        Resposta tomado, naFila;
        std::unique_ptr<QThread> primeiro(
            QThread::create([&] { tomado = enviarLinha(outro.porta(), "|P|1|5,899|3|\n"); }));
        primeiro->start();
        QTRY_VERIFY(fila.registro());
        const RegistroComando r = *fila.pendente();  // a cycle takes it and the concentrator is slow
        std::unique_ptr<QThread> segundo(QThread::create([&] { naFila = enviarLinha(outro.porta(), "|E|2|\n"); }));
        segundo->start();
        QVERIFY(segundo->wait(QDeadlineTimer(60000)));  // never answered while the first one runs, if its lifetime started at posting
        QCOMPARE(naFila.dados, QByteArray("Tempo esgotado: comando E nao concluido em 1 s\r\n"));
        QVERIFY(!primeiro->isFinished());
        QCOMPARE(fila.registro()->identidade, r.identidade);
        fila.concluir(r, [](RegistroComando& c) {
            c.RETORNO = QStringLiteral("alterado");
            c.aceito = true;
        });
        QVERIFY(primeiro->wait());
        QCOMPARE(tomado.dados, QByteArray("alterado\r\n"));
        QCOMPARE(linhasDoLog(), QStringList{QString::fromUtf8(" - Comando E do bico 2 retirado da fila: não concluído em 1 s")});
    }

    // The client of a taken command goes before its result: the result is logged with what
    // the concentrator now holds, and the next client is served.
    void resultadoSemCliente_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("aceito");
        QTest::addColumn<QString>("linha");
        const QString inicio = QString::fromUtf8(" - Comando P do bico 1 concluído sem cliente (%1): ");
        QTest::newRow("reset, preço aceito")
            << true << true
            << inicio.arg(QString::fromUtf8("o cliente desconectou"))
                   + QString::fromUtf8("o concentrador ficou com o preço 6,099 no bico 01. Resultado: alterado");
        QTest::newRow("fechou, preço recusado")
            << false << false
            << inicio.arg(QString::fromUtf8("o cliente encerrou a conexão"))
                   + QString::fromUtf8("o concentrador não aceitou o preço 6,099 no bico 01. Resultado: alterado");
    }
    void resultadoSemCliente()
    {
        QFETCH(bool, reset);
        QFETCH(bool, aceito);
        QFETCH(QString, linha);
        QFile::remove(LogAutomacao::caminho());
        ServidorComandos outro(dm, fila);
        ativarCom(outro, {{QStringLiteral("TEMPO_VIDA_COMANDO"), 1}});
        const int s = conectarNativo(outro.porta());
        ::send(s, "|P|1|6,099|3|\n", 14, MSG_NOSIGNAL);
        QTRY_VERIFY(fila.registro());
        const RegistroComando r = *fila.pendente();
        if (reset)
            resetar(s);
        else
            ::close(s);
        fila.concluir(r, [aceito](RegistroComando& c) {
            c.RETORNO = QStringLiteral("alterado");
            c.aceito = aceito;
        });
        QTRY_COMPARE(linhasDoLog().join('\n'), linha);
        ConsumidorTeste adaptador(fila, [](RegistroComando& c) { c.ENCERRANTE = c.BICO.toInt(); });
        QCOMPARE(enviarLinha(outro.porta(), "|E|7|\n").dados, QByteArray("7\r\n"));
        QCOMPARE(linhasDoLog().size(), 1);
    }

    // An adapter still busy with a command the queue no longer holds (the service was
    // stopped and started meanwhile) cannot answer the new client with that result.
    void resultadoSoDoProprioRegistro()
    {
        ServidorComandos outro(dm, fila);
        outro.ativar(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        Resposta primeiro;
        std::unique_ptr<QThread> t(QThread::create([&] { primeiro = enviarLinha(outro.porta(), "|E|1|\n"); }));
        t->start();
        QTRY_VERIFY(fila.registro());
        const RegistroComando antigo = *fila.pendente();  // a cycle takes it
        outro.desativar();
        QVERIFY(t->wait());
        QVERIFY(primeiro.dados.isEmpty());

        outro.ativar(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        Resposta segundo;
        t.reset(QThread::create([&] { segundo = enviarLinha(outro.porta(), "|E|2|\n"); }));
        t->start();
        QTRY_VERIFY(fila.registro());
        QFile::remove(LogAutomacao::caminho());
        fila.concluir(antigo, [](RegistroComando& r) { r.ENCERRANTE = 111; });
        // Nobody waits for it any more: what the concentrator answered is logged.
        QCOMPARE(linhasDoLog(), QStringList{QString::fromUtf8(
                                    " - Comando E do bico 1 concluído sem cliente (o serviço de comandos foi parado):"
                                    " encerrante 111")});
        const auto novo = fila.pendente();
        QVERIFY(novo);  // its own command is still there to be sent
        QCOMPARE(novo->BICO, QStringLiteral("2"));
        fila.concluir(*novo, [](RegistroComando& r) { r.ENCERRANTE = 222; });
        QVERIFY(t->wait());
        QCOMPARE(segundo.dados, QByteArray("222\r\n"));
    }

    // Clients that reset before a cycle took their command leave nothing behind: the
    // next client is served at the next cycle, and each withdrawal is logged once.
    void clientesAbandonados()
    {
        QFile::remove(LogAutomacao::caminho());
        std::vector<int> abandonados;
        for (int i = 0; i < 20; ++i) {
            abandonados.push_back(conectarNativo(porta));
            const QByteArray linha = QStringLiteral("|E|%1|\n").arg(100 + i).toLatin1();
            ::send(abandonados.back(), linha.constData(), size_t(linha.size()), MSG_NOSIGNAL);
        }
        // Once this is answered, the server has read every line sent before it.
        QCOMPARE(enviarLinha(porta, "CONEXAO\n").dados, QByteArray("OK\r\n"));
        QVERIFY(fila.registro());  // the first one is in the queue
        for (int s : abandonados)
            resetar(s);
        // Every abandoned command has left (one line each), not just the one queued now.
        const auto linhasEscritas = [] {
            QFile f(LogAutomacao::caminho());
            return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
        };
        QTRY_COMPARE(linhasEscritas(), 20);
        QTRY_VERIFY(!fila.registro());

        ConsumidorTeste adaptador(fila, [](RegistroComando& r) { r.ENCERRANTE = r.BICO.toInt(); });
        QCOMPARE(enviarLinha(porta, "|E|7|\n").dados, QByteArray("7\r\n"));
        QCOMPARE(adaptador.recebidos().size(), size_t(1));
        QFile log(LogAutomacao::caminho());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> linhas = log.readAll().split('\n');
        QCOMPARE(linhas.count(QByteArray()), 1);
        QCOMPARE(linhas.size(), 21);
        QVERIFY(linhas[0].contains(" - Comando E do bico 100 retirado da fila"));
    }

    // Idle connections hold no thread, at most the cap of them stays open (the one idle
    // longest makes room), the time-out closes them, and a real client is served all along.
    void conexoesOciosas()
    {
        ServidorComandos outro(dm, fila);
        ativarCom(outro, {{QStringLiteral("MAXIMO_CONEXOES_COMANDO"), 20}, {QStringLiteral("TEMPO_LINHA_COMANDO"), 3}});

        const int threadsAntes = threadsDoProcesso(QCoreApplication::applicationPid());
        std::vector<int> ociosas;
        for (int i = 0; i < 60; ++i) {
            ociosas.push_back(conectarNativo(outro.porta()));
            ::send(ociosas.back(), "|E|", 3, MSG_NOSIGNAL);  // never a complete line
        }
        QCOMPARE(enviarLinha(outro.porta(), "CONEXAO\n", 5000).dados, QByteArray("OK\r\n"));
        QCOMPARE(threadsDoProcesso(QCoreApplication::applicationPid()), threadsAntes);
        // The oldest ones were closed to make room (before the reply above was written),
        // the newest are still open.
        for (int i = 0; i < 40; ++i)
            QVERIFY2(lerAteFechar(ociosas[size_t(i)], 0).fechou, qPrintable(QString::number(i)));
        QVERIFY(!lerAteFechar(ociosas.back(), 0).fechou);
        // The time-out closes the rest.
        for (int i = 40; i < 60; ++i)
            QVERIFY(lerAteFechar(ociosas[size_t(i)], 10000).fechou);
        for (int s : ociosas)
            ::close(s);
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
        ServidorComandos outro(dm, fila);
        QVERIFY_THROWS_EXCEPTION(Erro, outro.ativar(QHostAddress(QStringLiteral("127.0.0.1")), ocupante.serverPort()));
        QVERIFY(!outro.ativo());
    }

private:
    QTemporaryDir pasta;
    Tdm dm;
    FilaComandos fila;
    ServidorComandos servidor{dm, fila};
    quint16 porta = 0;
};

QTEST_GUILESS_MAIN(TstServidorComandos)
#include "tst_servidorcomandos.moc"
