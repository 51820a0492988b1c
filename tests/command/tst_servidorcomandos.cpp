#include "command/ServidorComandos.h"
#include "station/uDM.h"
#include "tests/command/ClienteLinha.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <memory>

// The command server over real TCP on loopback, with a thread playing the adapter.
class TstServidorComandos : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(servidor.ativar(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        porta = servidor.porta();
        QVERIFY(porta != 0);
    }
    void init() { dm.cdsEncerrante.esvaziar(); }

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

    void encerrante_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("bico");
        QTest::addColumn<QByteArray>("resposta");
        QTest::newRow("totalizador") << QByteArray("|E|7|\n") << 123456.78 << "7" << QByteArray("123456,78\r\n");
        QTest::newRow("menos um") << QByteArray("|E|7|\r\n") << -1.0 << "7" << QByteArray("-1\r\n");
        QTest::newRow("texto fora das barras") << QByteArray("x|E|07|resto\n") << 1.5 << "07" << QByteArray("1,5\r\n");
        QTest::newRow("campo vazio") << QByteArray("|E||7|\n") << 2.0 << "" << QByteArray("2\r\n");
        QTest::newRow("mais de 100 campos") << "|E|7|" + QByteArray(300, 'x').replace("xxx", "xx|") + "\n"
                                             << 3.0 << "7" << QByteArray("3\r\n");
        QTest::newRow("bico cortado") << QByteArray("|E|12345678901|\n") << 4.0 << "1234567890" << QByteArray("4\r\n");
        QTest::newRow("fora do ASCII") << QByteArray("|E|7\xc3\xa9|\n") << 5.0 << "7??" << QByteArray("5\r\n");
        QTest::newRow("linha no limite") << QByteArray("|E|7|").leftJustified(ServidorComandos::tamanhoMaximoLinha, ' ') + "\r\n"
                                          << 6.0 << "7" << QByteArray("6\r\n");
    }
    void encerrante()
    {
        QFETCH(QByteArray, linha);
        QFETCH(double, valor);
        QFETCH(QString, bico);
        QFETCH(QByteArray, resposta);
        std::vector<RegistroComando> recebidos;
        {
            ConsumidorTeste adaptador(dm.cdsEncerrante, [valor](RegistroComando& r) { r.ENCERRANTE = valor; });
            const Resposta r = enviarLinha(porta, linha);
            QVERIFY(r.fechou);
            QCOMPARE(r.dados, resposta);
            recebidos = adaptador.recebidos();
        }
        QCOMPARE(recebidos.size(), size_t(1));
        const RegistroComando& c = recebidos.front();
        QCOMPARE(c.COMANDO, QStringLiteral("E"));
        QCOMPARE(c.BICO, bico);
        QCOMPARE(c.PRECO, 0.0);
        QCOMPARE(c.DECIMAL, 0.0);
        QVERIFY(c.TABELA_PRECO.isEmpty());
        QVERIFY(c.NRBICO.isEmpty());
        QVERIFY(!dm.cdsEncerrante.registro());  // the reply empties the queue
    }

    void semResposta_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::newRow("sem barra inicial") << QByteArray("P|12|5,899|3\n");
        QTest::newRow("preco com ponto") << QByteArray("|P|12|5.899|3|\n");
        QTest::newRow("bico nao numerico") << QByteArray("|P|x|5,899|3|\n");
        QTest::newRow("decimais nao numericos") << QByteArray("|1|12|5,899|y|\n");
        QTest::newRow("sem preco") << QByteArray("|2|12|\n");
        QTest::newRow("codigo desconhecido") << QByteArray("|X|1|\n");
        QTest::newRow("codigo minusculo") << QByteArray("|e|1|\n");
        QTest::newRow("linha vazia") << QByteArray("\n");
        QTest::newRow("sem campos") << QByteArray("E 7\n");
        QTest::newRow("conexao com sobra") << QByteArray("CONEXAO \n");
        QTest::newRow("linha longa demais") << QByteArray("|E|7|").leftJustified(ServidorComandos::tamanhoMaximoLinha + 1, ' ') + "\n";
        QTest::newRow("sem fim de linha") << QByteArray("|E|7|").leftJustified(3 * ServidorComandos::tamanhoMaximoLinha, ' ');
    }
    void semResposta()
    {
        QFETCH(QByteArray, linha);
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
        QVERIFY(outro.ativar(QHostAddress(QStringLiteral("127.0.0.1")), 0));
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
        QVERIFY(!outro.ativar(QHostAddress(QStringLiteral("127.0.0.1")), ocupante.serverPort()));
        QVERIFY(!outro.ativo());
    }

private:
    Tdm dm;
    ServidorComandos servidor{dm};
    quint16 porta = 0;
};

QTEST_GUILESS_MAIN(TstServidorComandos)
#include "tst_servidorcomandos.moc"
