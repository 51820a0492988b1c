// The status page answers gzip-packed when the browser takes it, and the packed answer
// is the same document as the plain one; the document the page asks for without the
// call trace is the whole one less the trace, cycle after cycle. A real server over
// loopback, read byte by byte.
#include "base/Gzip.h"
#include "painel/QuadroPainel.h"
#include "painel/ServidorPainel.h"
#include "tests/suporte/AmbientePrograma.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// A response as read from the socket: the status line and headers in lower case, and the body cut
// to Content-Length.
struct Resposta {
    QList<QByteArray> cabecalhos;   // lower-case lines
    QByteArray corpo;
    bool tem(const QByteArray& linha) const { return cabecalhos.contains(linha); }
};

// Sends a bare HTTP/1.1 GET, asking for compression only when gzip is set. It returns an empty
// Resposta if the connection fails or if no data arrives for 20 s.
Resposta pedir(quint16 porta, const QByteArray& caminho, bool gzip)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(10000))
        return {};
    s.write("GET " + caminho + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            + (gzip ? QByteArray("Accept-Encoding: gzip, deflate\r\n") : QByteArray()) + "\r\n");
    QByteArray tudo;
    for (;;) {
        tudo += s.readAll();
        const qsizetype fim = tudo.indexOf("\r\n\r\n");
        if (fim >= 0) {
            Resposta r;
            qint64 tamanho = 0;
            // Splitting on '\n' and trimming drops the '\r'. "content-length:" is 15 characters,
            // so mid(15) is the number. Without that header the length stays 0 and the body is
            // empty.
            for (const QByteArray& linha : tudo.left(fim).toLower().split('\n')) {
                r.cabecalhos << linha.trimmed();
                if (linha.startsWith("content-length:"))
                    tamanho = linha.mid(15).trimmed().toLongLong();
            }
            // Keeps reading until the whole declared body has arrived, not just the headers.
            if (tudo.size() >= fim + 4 + tamanho) {
                r.corpo = tudo.mid(fim + 4, tamanho);
                return r;
            }
        }
        if (!s.waitForReadyRead(20000) && s.bytesAvailable() == 0)
            return {};
    }
}

}  // namespace

class TstPainelCompressao : public QObject {
    Q_OBJECT

    QuadroPainel quadro_;
    // Created only after the board holds a state, so the first request already has data to serve.
    std::unique_ptr<ServidorPainel> servidor_;

private slots:
    void initTestCase()
    {
        EstadoPainel e;
        e.rodando = true;
        // 42 positions give a document large enough to compress. Each position's code is
        // zero-padded to three digits, so position 7 gets "007".
        for (int p = 1; p <= 42; ++p)
            e.posicoes << EstadoPainel::Posicao{p, QStringLiteral("Livre"), {QStringLiteral("%1").arg(p, 3, 10, QLatin1Char('0'))},
                                                QStringLiteral("GASOLINA COMUM")};
        quadro_.publicar(e);
        ConfiguracaoPainel c;
        c.porta = portaLivre();
        servidor_ = std::make_unique<ServidorPainel>(quadro_, c);
        QString erro;
        QVERIFY2(servidor_->iniciar(erro), qPrintable(erro));
    }

    void mesmoDocumento_data()
    {
        QTest::addColumn<QByteArray>("caminho");
        QTest::newRow("página") << QByteArray("/");
        QTest::newRow("script") << QByteArray("/painel.js");
        QTest::newRow("estado") << QByteArray("/estado.json");
        QTest::newRow("métricas") << QByteArray("/metrics");
    }
    void mesmoDocumento()
    {
        QFETCH(QByteArray, caminho);
        const Resposta simples = pedir(servidor_->porta(), caminho, false);
        const Resposta comprimida = pedir(servidor_->porta(), caminho, true);
        QVERIFY(simples.tem("http/1.1 200 ok"));
        QVERIFY(comprimida.tem("http/1.1 200 ok"));
        QVERIFY(!simples.tem("content-encoding: gzip"));
        const QByteArray aberta = comprimida.tem("content-encoding: gzip")
                                      ? Gzip::descomprimir(comprimida.corpo, 16 << 20).value_or("?")
                                      : comprimida.corpo;
        // estado.json must always come packed, and its two copies are compared as JSON without
        // geradoEm.
        if (caminho == "/estado.json") {
            // Each answer carries the moment it was sent.
            QVERIFY(comprimida.tem("content-encoding: gzip"));
            QJsonObject a = QJsonDocument::fromJson(simples.corpo).object();
            QJsonObject b = QJsonDocument::fromJson(aberta).object();
            QVERIFY(a.contains("bicos"));
            a.remove("geradoEm");
            b.remove("geradoEm");
            QCOMPARE(b, a);
        } else {
            QCOMPARE(aberta, simples.corpo);
        }
        // Only bodies of 4096 bytes or more have to shrink, since small ones may grow under gzip.
        if (simples.corpo.size() >= 4096)
            QVERIFY(comprimida.corpo.size() < simples.corpo.size());
    }

    void semChamadas()
    {
        const auto documento = [this](const QByteArray& caminho) {
            QJsonObject o = QJsonDocument::fromJson(pedir(servidor_->porta(), caminho, false).corpo).object();
            o.remove("geradoEm");
            return o;
        };
        // Starts from the published state and changes the counters, the cycle time and, in cycle
        // 3, one position's status. A stale or cached document would then differ.
        EstadoPainel e = *quadro_.atual();
        for (int ciclo = 1; ciclo <= 3; ++ciclo) {
            e.ciclos = quint64(ciclo);
            e.ultimoCiclo = QDateTime::currentDateTime().addSecs(ciclo);
            e.duracaoCicloMs = ciclo / 10.0;
            if (ciclo == 3)
                e.posicoes[0].status = QStringLiteral("ABASTEC");
            quadro_.publicar(e);
            QJsonObject inteiro = documento("/estado.json");
            QVERIFY(inteiro.contains("chamadas"));
            inteiro.remove("chamadas");
            // The query asks for the document without the call trace, which must equal the full
            // one minus "chamadas".
            const QJsonObject semChamadas = documento("/estado.json?chamadas=0");
            QCOMPARE(semChamadas, inteiro);
            // Proves both documents reflect this cycle's state, not an earlier one.
            QCOMPARE(semChamadas["servico"].toObject()["ciclos"].toInt(), ciclo);
        }
    }
};

QTEST_MAIN(TstPainelCompressao)
#include "tst_painelcompressao.moc"
