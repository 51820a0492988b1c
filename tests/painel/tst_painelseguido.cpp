// A page that follows the state (/eventos) gets the whole state once, then for each new
// state only the parts that changed; a still state sends nothing but keeps the stream
// open past the connections' deadline. A real server over loopback, read as a browser's
// EventSource reads it.
#include "painel/DocumentoPainel.h"
#include "painel/QuadroPainel.h"
#include "painel/ServidorPainel.h"
#include "tests/suporte/AmbientePrograma.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Mudanca = std::function<void(EstadoPainel&)>;

// A running state with 42 free positions, each holding one three-digit nozzle, so position 7 gets
// "007", all with the same product.
EstadoPainel inicial()
{
    EstadoPainel e;
    e.rodando = true;
    // A fixed moment, so publishing the same state twice yields identical contents; the "nada" row
    // depends on that.
    e.ultimoCiclo = QDateTime(QDate(2026, 12, 17), QTime(10, 0));
    for (int p = 1; p <= 42; ++p)
        e.posicoes << EstadoPainel::Posicao{p, QStringLiteral("Livre"), {QStringLiteral("%1").arg(p, 3, 10, QLatin1Char('0'))},
                                            QStringLiteral("GASOLINA COMUM")};
    return e;
}

// One stream of events over a raw connection.
class Fluxo {
public:
    // When the connection fails nothing is written, and proximo then returns empty because the
    // socket is not connected. chamadas=0 asks for no call trace, which soOQueMudou checks on the
    // first event.
    explicit Fluxo(quint16 porta)
    {
        s_.connectToHost(QHostAddress::LocalHost, porta);
        if (s_.waitForConnected(10000))
            s_.write("GET /eventos?chamadas=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
    }

    // The next data event; empty when none came within 'ms'.
    QJsonObject proximo(int ms = 10000)
    {
        // Bytes left after one event stay buffered in lido_ for the next call, so two events
        // arriving together are both delivered.
        QElapsedTimer t;
        t.start();
        for (;;) {
            lido_ += s_.readAll();
            // The response header is split off once, at the first blank line; only after that are
            // events looked for.
            if (!cabecalhoLido_) {
                const qsizetype fim = lido_.indexOf("\r\n\r\n");
                if (fim >= 0) {
                    cabecalho_ = lido_.left(fim).toLower();
                    lido_.remove(0, fim + 4);
                    cabecalhoLido_ = true;
                }
            }
            // Events end with a blank line; blocks that do not start with "data: " are dropped and
            // the search goes on.
            for (qsizetype fim; cabecalhoLido_ && (fim = lido_.indexOf("\n\n")) >= 0;) {
                const QByteArray bloco = lido_.left(fim);
                lido_.remove(0, fim + 2);
                if (bloco.startsWith("data: "))
                    return QJsonDocument::fromJson(bloco.mid(6)).object();
            }
            const qint64 resta = ms - t.elapsed();
            if (resta <= 0 || s_.state() != QAbstractSocket::ConnectedState)
                return {};
            // Waits at most 200 ms at a time, so the deadline and a closed connection are checked
            // often.
            s_.waitForReadyRead(int(std::min<qint64>(resta, 200)));
        }
    }

    bool aberto() const { return s_.state() == QAbstractSocket::ConnectedState; }
    QByteArray cabecalho() const { return cabecalho_; }

private:
    QTcpSocket s_;
    QByteArray lido_;
    QByteArray cabecalho_;
    bool cabecalhoLido_ = false;
};

}  // namespace

// Lets the function type serve as a QTest data column.
Q_DECLARE_METATYPE(Mudanca)

class TstPainelSeguido : public QObject {
    Q_OBJECT

    QuadroPainel quadro_;
    std::unique_ptr<ServidorPainel> servidor_;
    // The deadline given to connections; fluxoParadoSegueAberto waits for more than twice it.
    static constexpr int PrazoMs = 2000;

private slots:
    void initTestCase()
    {
        ConfiguracaoPainel c;
        c.porta = portaLivre();
        ServidorPainel::Limites limites;
        limites.prazoMs = PrazoMs;
        servidor_ = std::make_unique<ServidorPainel>(quadro_, c, limites);
        QString erro;
        QVERIFY2(servidor_->iniciar(erro), qPrintable(erro));
    }

    void soOQueMudou_data()
    {
        // Each row pairs a change to the state with the sorted keys the next event must hold.
        QTest::addColumn<Mudanca>("mudanca");
        QTest::addColumn<QStringList>("chaves");
        const auto ciclo = [](EstadoPainel& e) {
            e.ultimoCiclo = e.ultimoCiclo.addSecs(2);
            ++e.ciclos;
        };
        // A new cycle alone changes geradoEm and servico.
        QTest::newRow("só o ciclo") << Mudanca(ciclo) << QStringList{"geradoEm", "servico"};
        QTest::newRow("um bico") << Mudanca([=](EstadoPainel& e) {
            ciclo(e);
            // Index 7 is position 8, nozzle "008".
            e.posicoes[7].status = QStringLiteral("ABASTEC");
        }) << QStringList{"bicos", "geradoEm", "servico"};
        QTest::newRow("um abastecimento") << Mudanca([=](EstadoPainel& e) {
            ciclo(e);
            e.abastecimentos.prepend({1, QStringLiteral("008"), 10, 59.99, 5.999, e.ultimoCiclo, 1});
            e.hoje[QStringLiteral("008")].abastecimentos = 1;
        }) << QStringList{"abastecimentos", "geradoEm", "hoje", "servico"};
        QTest::newRow("uma lacuna") << Mudanca([=](EstadoPainel& e) {
            ciclo(e);
            ContinuidadeEncerrante::Lacuna l;
            l.bico = QStringLiteral("008");
            l.litros = 40;
            e.lacunas << l;
        }) << QStringList{"bicos", "geradoEm", "lacunas", "servico"};
        // A state published again with the same contents sends nothing.
        QTest::newRow("nada") << Mudanca([](EstadoPainel&) {}) << QStringList{};
    }

    void soOQueMudou()
    {
        QFETCH(Mudanca, mudanca);
        QFETCH(QStringList, chaves);
        EstadoPainel e = inicial();
        quadro_.publicar(e);
        Fluxo f(servidor_->porta());
        const QJsonObject tudo = f.proximo();
        // Twelve keys in the first event, the whole state.
        QCOMPARE(tudo.size(), 12);   // every part, the log and the moment; no call trace
        QVERIFY(f.cabecalho().contains("content-type: text/event-stream"));
        QVERIFY(!tudo.contains(QStringLiteral("chamadas")));
        mudanca(e);
        quadro_.publicar(e);
        // When nothing should arrive, a shorter wait of 1500 ms, under PrazoMs.
        const QJsonObject evento = f.proximo(chaves.isEmpty() ? 1500 : 10000);
        QStringList recebidas = evento.keys();
        recebidas.sort();
        // The expected lists are written in sorted order, so sorting the received keys allows a
        // direct comparison.
        QCOMPARE(recebidas, chaves);
        // Each part as the whole document has it.
        for (int p = 0; p < int(DocumentoPainel::Parte::Partes); ++p) {
            const QString nome = QLatin1String(DocumentoPainel::nome(DocumentoPainel::Parte(p)));
            if (evento.contains(nome))
                QCOMPARE(evento.value(nome), DocumentoPainel::parte(DocumentoPainel::Parte(p), e));
        }
    }

    void fluxoParadoSegueAberto()
    {
        quadro_.publicar(inicial());
        Fluxo f(servidor_->porta());
        QCOMPARE(f.proximo().size(), 12);
        // Nothing changes for twice the deadline a silent connection gets.
        QVERIFY(f.proximo(2 * PrazoMs + 500).isEmpty());
        QVERIFY(f.aberto());
    }
};

QTEST_GUILESS_MAIN(TstPainelSeguido)
#include "tst_painelseguido.moc"
