// The status page against hostile clients, on a real server over loopback: oversized
// requests are refused before they are read whole, a request has a deadline that bytes
// do not extend, and wrong passwords cost few hashes without keeping the right one out.
#include "base/SenhaConfiguracao.h"
#include "painel/QuadroPainel.h"
#include "painel/ServidorPainel.h"
#include "tests/suporte/AmbientePrograma.h"

#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

const QString Senha = QStringLiteral("s3nha do painel");

struct Pagina {
    QuadroPainel quadro;
    std::unique_ptr<ServidorPainel> servidor;

    explicit Pagina(const ServidorPainel::Limites& limites, const QString& senha = {})
    {
        ConfiguracaoPainel c;
        c.porta = portaLivre();
        if (!senha.isEmpty())
            c.senha = SenhaConfiguracao::hash(senha).toLatin1();
        servidor = std::make_unique<ServidorPainel>(quadro, c, limites);
        QString erro;
        if (!servidor->iniciar(erro))
            qFatal("painel não iniciou: %s", qPrintable(erro));
    }
    quint16 porta() const { return servidor->porta(); }
};

QByteArray pedido(const QByteArray& usuarioSenha = {})
{
    QByteArray r = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!usuarioSenha.isEmpty())
        r += "Authorization: Basic " + usuarioSenha.toBase64() + "\r\n";
    return r + "\r\n";
}

// The status of the one answer read from 's' (by its Content-Length); 0 when the
// connection closed without a whole one.
int lerResposta(QTcpSocket& s)
{
    QByteArray tudo;
    for (;;) {
        tudo += s.readAll();
        const qsizetype fim = tudo.indexOf("\r\n\r\n");
        if (fim >= 0) {
            qint64 tamanho = 0;
            for (const QByteArray& linha : tudo.left(fim).split('\n'))
                if (linha.toLower().startsWith("content-length:"))
                    tamanho = linha.mid(15).trimmed().toLongLong();
            if (tudo.size() >= fim + 4 + tamanho)
                return tudo.split(' ').value(1).toInt();
        }
        if (!s.waitForReadyRead(20000) && s.bytesAvailable() == 0)
            return 0;
    }
}

// One request on a connection of its own from 'origem'.
int pedir(quint16 porta, const QByteArray& bruto, const QHostAddress& origem = QHostAddress::LocalHost)
{
    QTcpSocket s;
    s.bind(origem);
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(10000))
        return -1;
    s.write(bruto);
    return lerResposta(s);
}

}  // namespace

class TstPainelHostil : public QObject {
    Q_OBJECT

private slots:
    // A flood of header or body is refused after a bounded read, while it is still being
    // sent, and the server never held more than a small part of it.
    void grandeDemais_data()
    {
        QTest::addColumn<QByteArray>("inicio");
        QTest::addColumn<int>("status");
        QTest::newRow("cabeçalho") << QByteArray("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Enche: ") << 431;
        QTest::newRow("corpo") << QByteArray("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 50331648\r\n\r\n")
                               << 413;
    }
    void grandeDemais()
    {
        QFETCH(QByteArray, inicio);
        QFETCH(int, status);
        const ServidorPainel::Limites limites;
        Pagina pagina(limites);

        constexpr qint64 total = 48 << 20;
        const QByteArray bloco(1 << 20, 'a');
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, pagina.porta());
        QVERIFY(s.waitForConnected(10000));
        s.write(inicio);
        qint64 enviados = 0;
        while (enviados < total && s.state() == QAbstractSocket::ConnectedState && s.bytesAvailable() == 0) {
            s.write(bloco);
            enviados += bloco.size();
            while (s.bytesToWrite() > 0 && s.bytesAvailable() == 0 && s.waitForBytesWritten(10000)) {
            }
        }
        QVERIFY2(enviados < total, "the whole flood was taken in");
        QCOMPARE(lerResposta(s), status);
        QVERIFY2(pagina.servidor->maiorRequisicao() < (1 << 20),
                 qPrintable(QString::number(pagina.servidor->maiorRequisicao())));
        QCOMPARE(pedir(pagina.porta(), pedido()), 200);
    }

    // Clients that drip a header line now and then are closed at the request deadline,
    // and a real request is served meanwhile.
    void gotejamento()
    {
        ServidorPainel::Limites limites;
        limites.prazoMs = 1500;
        Pagina pagina(limites);

        std::vector<std::unique_ptr<QTcpSocket>> gotas;
        for (int i = 0; i < 8; ++i) {
            gotas.push_back(std::make_unique<QTcpSocket>());
            gotas.back()->connectToHost(QHostAddress::LocalHost, pagina.porta());
            QVERIFY(gotas.back()->waitForConnected(10000));
            gotas.back()->write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        QTimer pinga;
        connect(&pinga, &QTimer::timeout, this, [&] {
            for (auto& g : gotas)
                if (g->state() == QAbstractSocket::ConnectedState)
                    g->write("X-Gota: 1\r\n");
        });
        pinga.start(100);

        QCOMPARE(pedir(pagina.porta(), pedido()), 200);
        const auto fechadas = [&] {
            for (auto& g : gotas)
                if (g->state() != QAbstractSocket::UnconnectedState)
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(fechadas(), 30000);
        for (auto& g : gotas)
            QVERIFY(g->readAll().isEmpty());   // closed without an answer
        QCOMPARE(pedir(pagina.porta(), pedido()), 200);
    }

    // A burst of wrong passwords from one address costs a few hashes; a remembered right
    // header still passes at once, another address is heard at once, and the right
    // password from the attacked address passes after its wait.
    void senhasErradas()
    {
        ServidorPainel::Limites limites;
        limites.maximoConexoes = 128;   // the whole burst is heard
        Pagina pagina(limites, Senha);
        const ServidorPainel& s = *pagina.servidor;

        const QByteArray certa = "painel:" + Senha.toUtf8();
        QCOMPARE(pedir(pagina.porta(), pedido(certa)), 200);
        QCOMPARE(s.verificacoesSenha(), 1);

        std::vector<std::unique_ptr<QTcpSocket>> rajada;
        for (int i = 0; i < 100; ++i) {
            rajada.push_back(std::make_unique<QTcpSocket>());
            rajada.back()->connectToHost(QHostAddress::LocalHost, pagina.porta());
            QVERIFY(rajada.back()->waitForConnected(10000));
            rajada.back()->write(pedido("painel:errada " + QByteArray::number(i)));
            QVERIFY(rajada.back()->waitForBytesWritten(10000));
        }
        for (auto& tentativa : rajada)
            QCOMPARE(lerResposta(*tentativa), 401);
        QVERIFY2(s.verificacoesSenha() <= 1 + 4, qPrintable(QString::number(s.verificacoesSenha())));

        const int antes = s.verificacoesSenha();
        QCOMPARE(pedir(pagina.porta(), pedido(certa)), 200);   // remembered: no hash
        QCOMPARE(s.verificacoesSenha(), antes);
        QCOMPARE(pedir(pagina.porta(), pedido("outro:" + Senha.toUtf8()), QHostAddress("127.0.0.2")), 200);
        QCOMPARE(s.verificacoesSenha(), antes + 1);
        QCOMPARE(pedir(pagina.porta(), pedido("terceiro:" + Senha.toUtf8())), 200);
        QCOMPARE(s.verificacoesSenha(), antes + 2);
    }
};

QTEST_GUILESS_MAIN(TstPainelHostil)
#include "tst_painelhostil.moc"
