#include "painel/ServidorPainel.h"

#include "base/Gzip.h"
#include "base/LimiteRequisicao.h"
#include "base/LogAutomacao.h"
#include "base/PrazosConexoes.h"
#include "base/SenhaConfiguracao.h"
#include "painel/DocumentoPainel.h"
#include "painel/PartesPainel.h"
#include "painel/QuadroPainel.h"
#include "painel/SeguidoresPainel.h"

#include <QFile>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <sodium.h>

#include <functional>
#include <list>
#include <optional>
#include <vector>

// The page's assets live in the program (a static library's resources are registered
// by hand); outside any namespace, as the resource function is.
static void iniciarRecursos()
{
    static const bool feito = [] {
        Q_INIT_RESOURCE(painel);
        return true;
    }();
    Q_UNUSED(feito);
}

namespace {

// After a refusal the client has this long to read the answer before the close.
constexpr int EsperaRecusaMs = 1000;
// What one read of a connection may bring at most, so a flood is looked at in small
// steps, never buffered whole first (the system may hold megabytes for one socket).
constexpr qint64 LeituraMaxima = 64 << 10;

class TcpLimitado;

// One connection of the page. It sees each read before the HTTP library does (its handler
// is connected first), so a request over the bounds is refused before the library has
// buffered it, and it restarts the deadline only when an answer is written.
class ConexaoPainel : public QTcpSocket {
public:
    explicit ConexaoPainel(TcpLimitado& tcp);
    ~ConexaoPainel() override;

    void depoisDaBiblioteca() { naoLidos_ = recusada_ ? 0 : bytesAvailable(); }

protected:
    qint64 writeData(const char* dados, qint64 tamanho) override;

private:
    friend class TcpLimitado;
    friend class PrazosConexoes<ConexaoPainel>;
    void antesDaBiblioteca();
    void recusar(int status, const QByteArray& motivo, const QString& texto);

    TcpLimitado& tcp_;
    LimiteRequisicao limite_;
    std::list<ConexaoPainel*>::iterator posicao_;
    bool naLista_ = false;
    qint64 prazo_ = 0;   // on the server's clock
    bool recusada_ = false;
    bool encerrando_ = false;
    qint64 naoLidos_ = 0;   // left unread by the library after its last pass
};

// Bounds what idle, slow or flooding clients can hold: at most 'maximoConexoes' open at
// once (more are closed at once), each with its request deadline and size bounds. The
// deadlines are checked by one sweep timer, not a timer per connection, set for the
// nearest deadline and idle while no connection is open.
class TcpLimitado : public QTcpServer {
public:
    TcpLimitado(const ServidorPainel::Limites& limites, std::atomic<qint64>& maiorRequisicao)
        : limites_(limites), maiorRequisicao_(maiorRequisicao), abertas_(this, &TcpLimitado::varrer)
    {
    }

    // The HTTP server reading the connections, whose handler a refusal cuts off.
    void lidoPor(QObject* biblioteca) { biblioteca_ = biblioteca; }

protected:
    void incomingConnection(qintptr descritor) override
    {
        auto* c = new ConexaoPainel(*this);
        if (!c->setSocketDescriptor(descritor) || qsizetype(abertas_.abertas().size()) >= limites_.maximoConexoes) {
            c->abort();
            c->deleteLater();
            return;
        }
        c->setReadBufferSize(LeituraMaxima);
        abertas_.incluir(c, limites_.prazoMs);
        connect(c, &QAbstractSocket::disconnected, c, &QObject::deleteLater);
        addPendingConnection(c);   // the library takes the socket here and connects its handlers
        connect(c, &QIODevice::readyRead, c, &ConexaoPainel::depoisDaBiblioteca);
    }

private:
    friend class ConexaoPainel;
    qint64 agora() const { return abertas_.agora(); }
    void esquecer(ConexaoPainel* c) { abertas_.esquecer(c); }
    void armar() { abertas_.armar(); }

    void anotar(qint64 recebidos)
    {
        if (recebidos > maiorRequisicao_)
            maiorRequisicao_ = recebidos;
    }

    void varrer()
    {
        abertas_.varrer([](ConexaoPainel* c, qint64 t) {
            if (c->recusada_ && !c->encerrando_) {
                // The refusal had its time to be read; a client that reads nothing is cut next.
                c->encerrando_ = true;
                c->prazo_ = t + EsperaRecusaMs;
                c->disconnectFromHost();
            } else {
                c->abort();
            }
        });
    }

    const ServidorPainel::Limites limites_;
    std::atomic<qint64>& maiorRequisicao_;
    QObject* biblioteca_ = nullptr;
    PrazosConexoes<ConexaoPainel> abertas_;
};

ConexaoPainel::ConexaoPainel(TcpLimitado& tcp)
    : QTcpSocket(&tcp), tcp_(tcp), limite_(tcp.limites_.cabecalho, tcp.limites_.corpo)
{
    connect(this, &QIODevice::readyRead, this, &ConexaoPainel::antesDaBiblioteca);
    connect(this, &QAbstractSocket::disconnected, this, [this] { tcp_.esquecer(this); });
}

ConexaoPainel::~ConexaoPainel()
{
    tcp_.esquecer(this);
}

qint64 ConexaoPainel::writeData(const char* dados, qint64 tamanho)
{
    // An answer: the next request on this connection has its own deadline and bounds.
    if (!recusada_) {
        limite_.recomecar();
        prazo_ = tcp_.agora() + tcp_.limites_.prazoMs;
    }
    return QTcpSocket::writeData(dados, tamanho);
}

void ConexaoPainel::antesDaBiblioteca()
{
    if (recusada_) {   // what comes after a refusal is dropped
        skip(bytesAvailable());
        return;
    }
    const auto veredito = limite_.receberDe(*this, naoLidos_);
    tcp_.anotar(limite_.recebidos());
    if (veredito == LimiteRequisicao::Veredito::CabecalhoGrande)
        recusar(431, "Request Header Fields Too Large", QStringLiteral("Cabeçalho HTTP grande demais"));
    else if (veredito == LimiteRequisicao::Veredito::CorpoGrande)
        recusar(413, "Payload Too Large",
                QStringLiteral("Corpo da requisição acima de %1 bytes").arg(tcp_.limites_.corpo));
}

// Answers the refusal itself, as the library has no request to answer yet, reads and
// drops whatever else comes, and closes shortly after, so the answer is read first.
void ConexaoPainel::recusar(int status, const QByteArray& motivo, const QString& texto)
{
    recusada_ = true;
    if (tcp_.biblioteca_)
        QObject::disconnect(this, &QIODevice::readyRead, tcp_.biblioteca_, nullptr);
    if (isTransactionStarted())
        commitTransaction();
    skip(bytesAvailable());
    const QByteArray corpo = texto.toUtf8() + '\n';
    write("HTTP/1.1 " + QByteArray::number(status) + ' ' + motivo
          + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(corpo.size())
          + "\r\nConnection: close\r\n\r\n" + corpo);
    prazo_ = tcp_.agora() + EsperaRecusaMs;
    tcp_.armar();
}

QByteArray recurso(const QString& nome)
{
    QFile f(QStringLiteral(":/painel/") + nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Basic authentication against the password hash. The hash is slow on purpose (and a
// wrong password costs as much as the right one), so:
// - headers once accepted are remembered a while (as keyed digests), several of them,
//   and later requests with them cost nothing;
// - after a wrong password its address is not heard for a wait that doubles with each
//   failure (up to a bound). An attempt that comes meanwhile waits for it, and only the
//   latest one of an address waits: an earlier one is refused without a hash. So a
//   burst costs one hash per wait, and the right password, typed after wrong ones, is
//   only slower, never refused.
class Autenticacao {
public:
    using Decisao = std::function<void(bool autorizado)>;

    Autenticacao(QByteArray hash, const ServidorPainel::Limites& limites, std::atomic<int>& verificacoes)
        : hash_(std::move(hash)), limites_(limites), verificacoes_(verificacoes)
    {
        randombytes_buf(chave_, sizeof chave_);
        relogio_.start();
    }

    // Calls 'decidir' now, or once the address's wait is over (never, when the
    // server stops first).
    void autorizar(const QHttpServerRequest& req, const Decisao& decidir)
    {
        if (hash_.isEmpty())
            return decidir(true);
        const QByteArray cabecalho = req.value("Authorization");
        if (!cabecalho.startsWith("Basic "))
            return decidir(false);
        const qint64 t = relogio_.elapsed();
        const QByteArray resumo = digerir(cabecalho);
        std::erase_if(aceitos_, [t](const Aceito& a) { return t >= a.validoAte; });
        for (const Aceito& a : aceitos_)
            if (sodium_memcmp(resumo.constData(), a.resumo.constData(), size_t(resumo.size())) == 0)
                return decidir(true);
        const QByteArray par = QByteArray::fromBase64(cabecalho.mid(6).trimmed());
        const qsizetype doisPontos = par.indexOf(':');
        if (doisPontos < 0)
            return decidir(false);

        const QHostAddress origem = req.remoteAddress();
        Falhas& f = falhas(origem, t);
        Tentativa tentativa{par.mid(doisPontos + 1), resumo, decidir};
        if (t >= f.ouvirEm && !f.esperando)
            return decidir(verificar(origem, tentativa));
        if (f.esperando)
            f.esperando->decidir(false);   // a later attempt takes its place
        else
            QTimer::singleShot(f.ouvirEm - t, &contexto_, [this, origem] { ouvir(origem); });
        f.esperando = std::move(tentativa);
    }

private:
    static constexpr qsizetype LembradosMaximo = 16;
    static constexpr qint64 LembradoMs = 10 * 60 * 1000;
    static constexpr qsizetype EnderecosMaximo = 4096;

    struct Aceito {
        QByteArray resumo;
        qint64 validoAte;
    };
    struct Tentativa {
        QByteArray senha;
        QByteArray resumo;
        Decisao decidir;
    };
    struct Falhas {
        int quantas = 0;
        qint64 ultima = 0;
        qint64 ouvirEm = 0;   // no hash for this address before it
        std::optional<Tentativa> esperando;
    };

    void ouvir(const QHostAddress& origem)
    {
        const auto it = falhas_.find(origem);
        if (it == falhas_.end() || !it->esperando)
            return;
        const Tentativa tentativa = std::move(*it->esperando);
        it->esperando.reset();
        tentativa.decidir(verificar(origem, tentativa));
    }

    bool verificar(const QHostAddress& origem, const Tentativa& tentativa)
    {
        ++verificacoes_;
        const bool certa = SenhaConfiguracao::confere(hash_, tentativa.senha);
        const qint64 t = relogio_.elapsed();
        if (!certa) {
            Falhas& f = falhas_[origem];
            f.ultima = t;
            f.ouvirEm = t + qMin<qint64>(qint64(limites_.esperaSenhaMs) << qMin(f.quantas++, 20),
                                         limites_.esperaSenhaMaximaMs);
            return false;
        }
        falhas_.remove(origem);
        if (aceitos_.size() >= LembradosMaximo)
            aceitos_.erase(aceitos_.begin());   // the oldest
        aceitos_.push_back({tentativa.resumo, t + LembradoMs});
        return true;
    }

    // The failures of an address; an address quiet for a while has its count forgotten,
    // and the table stays bounded however many addresses try (an address with an
    // attempt waiting is kept: there are no more of those than connections).
    Falhas& falhas(const QHostAddress& origem, qint64 t)
    {
        const auto esquecida = [&](const Falhas& f) {
            return !f.esperando && t >= f.ouvirEm && t - f.ultima > 2 * qint64(limites_.esperaSenhaMaximaMs);
        };
        const auto it = falhas_.find(origem);
        if (it != falhas_.end()) {
            if (esquecida(*it))
                *it = Falhas{};
            return *it;
        }
        if (falhas_.size() >= EnderecosMaximo) {
            falhas_.removeIf([&](const auto& par) { return esquecida(par.value()); });
            if (falhas_.size() >= EnderecosMaximo)
                falhas_.removeIf([](const auto& par) { return !par.value().esperando; });
        }
        return falhas_[origem];
    }

    QByteArray digerir(const QByteArray& texto) const
    {
        QByteArray r(crypto_generichash_BYTES, '\0');
        crypto_generichash(reinterpret_cast<unsigned char*>(r.data()), size_t(r.size()),
                           reinterpret_cast<const unsigned char*>(texto.constData()), size_t(texto.size()), chave_,
                           sizeof chave_);
        return r;
    }

    QByteArray hash_;
    const ServidorPainel::Limites& limites_;
    std::atomic<int>& verificacoes_;
    unsigned char chave_[crypto_generichash_KEYBYTES];
    QElapsedTimer relogio_;
    QObject contexto_;   // of the waits' timers, in the page's thread
    std::vector<Aceito> aceitos_;   // oldest first
    QHash<QHostAddress, Falhas> falhas_;
};

// Bodies smaller than this go as they are: gzip would save nothing worth its time.
constexpr qsizetype MinimoComprimir = 1024;
// The fastest level: the state is packed anew for each request, on a loopback or a
// station's local network.
constexpr int NivelGzip = 1;

// Writes one answer with the page's own headers, gzip-packed when 'gzip' (the browser
// takes it) and the body is worth it.
void escrever(QHttpServerResponder& r, QHttpServerResponder::StatusCode status, const QByteArray& tipo,
              const QByteArray& corpo, bool gzip = false)
{
    const bool comprimir = gzip && corpo.size() >= MinimoComprimir;
    const QByteArray enviado = comprimir ? Gzip::comprimir(corpo, NivelGzip) : corpo;
    r.writeStatusLine(status);
    r.writeHeader("Content-Type", tipo);
    r.writeHeader("Content-Length", QByteArray::number(enviado.size()));
    r.writeHeader("Vary", "Accept-Encoding");
    if (comprimir)
        r.writeHeader("Content-Encoding", "gzip");
    if (status == QHttpServerResponder::StatusCode::Unauthorized)
        r.writeHeader("WWW-Authenticate", "Basic realm=\"Brimo Posto\", charset=\"UTF-8\"");
    r.writeHeader("Cache-Control", "no-store");
    r.writeHeader("X-Content-Type-Options", "nosniff");
    r.writeHeader("Referrer-Policy", "no-referrer");
    r.writeHeader("Content-Security-Policy",
                  "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
                  "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    r.writeBody(enviado);
}

}  // namespace

ServidorPainel::ServidorPainel(const QuadroPainel& quadro, ConfiguracaoPainel configuracao)
    : ServidorPainel(quadro, std::move(configuracao), Limites{})
{
}

ServidorPainel::ServidorPainel(const QuadroPainel& quadro, ConfiguracaoPainel configuracao, Limites limites)
    : quadro_(quadro), configuracao_(std::move(configuracao)), limites_(limites)
{
    iniciarRecursos();
    setObjectName(QStringLiteral("painel"));   // the thread's name in the system's tools
}

ServidorPainel::~ServidorPainel()
{
    quit();
    wait();
}

bool ServidorPainel::iniciar(QString& erro)
{
    start();
    pronto_.acquire();   // run() listens, or gives up
    erro = erro_;
    return porta_ != 0;
}

void ServidorPainel::run()
{
    if (sodium_init() < 0) {
        erro_ = QStringLiteral("a biblioteca de criptografia não iniciou");
        pronto_.release();
        return;
    }
    Autenticacao autenticacao(configuracao_.senha, limites_, verificacoes_);
    const QByteArray html = recurso(QStringLiteral("index.html"));
    const QByteArray css = recurso(QStringLiteral("painel.css"));
    const QByteArray js = recurso(QStringLiteral("painel.js"));

    QHttpServer servidor;
    // The answer is written once the password is decided, which may be after a wait.
    const auto servir = [&](const QHttpServerRequest& req, QHttpServerResponder&& responder, const QByteArray& tipo,
                            const std::function<QByteArray()>& corpo) {
        auto r = std::make_shared<QHttpServerResponder>(std::move(responder));
        const bool gzip = Gzip::aceito(req.value("Accept-Encoding"));
        autenticacao.autorizar(req, [r, alvo = QPointer<QTcpSocket>(r->socket()), tipo, corpo, gzip](bool autorizado) {
            if (!alvo || alvo->state() != QAbstractSocket::ConnectedState)
                return;
            using Status = QHttpServerResponder::StatusCode;
            if (!autorizado)
                return escrever(*r, Status::Unauthorized, "text/plain; charset=utf-8",
                                 QByteArray("Senha do painel necessária\n"));
            // A document that cannot be made is this request's failure, never the page's.
            try {
                return escrever(*r, Status::Ok, tipo, corpo(), gzip);
            } catch (const std::exception& e) {
                LogAutomacao::erroNaoTratado(mensagemDe(e));
            }
            escrever(*r, Status::InternalServerError, "text/plain; charset=utf-8", QByteArray());
        });
    };
    using Metodo = QHttpServerRequest::Method;
    servidor.route("/", Metodo::Get, [&](const QHttpServerRequest& req, QHttpServerResponder&& r) {
        servir(req, std::move(r), "text/html; charset=utf-8", [&] { return html; });
    });
    servidor.route("/painel.css", Metodo::Get, [&](const QHttpServerRequest& req, QHttpServerResponder&& r) {
        servir(req, std::move(r), "text/css; charset=utf-8", [&] { return css; });
    });
    servidor.route("/painel.js", Metodo::Get, [&](const QHttpServerRequest& req, QHttpServerResponder&& r) {
        servir(req, std::move(r), "text/javascript; charset=utf-8", [&] { return js; });
    });
    // The document is put together from parts made again only when they changed. The
    // call trace goes only to whoever asks for it: the page asks "?chamadas=0" while its
    // trace is closed.
    PartesPainel partes;
    servidor.route("/estado.json", Metodo::Get, [&](const QHttpServerRequest& req, QHttpServerResponder&& r) {
        const bool comChamadas = req.query().queryItemValue(QStringLiteral("chamadas")) != QLatin1String("0");
        servir(req, std::move(r), "application/json", [&, comChamadas] {
            quadro_.pedido();   // authorised: the cycle gathers the state while this goes on
            partes.atualizar(quadro_.atual(), comChamadas);
            return partes.documento(comChamadas);
        });
    });
    SeguidoresPainel seguidores(quadro_, partes, limites_.prazoMs);
    servidor.route("/eventos", Metodo::Get, [&](const QHttpServerRequest& req, QHttpServerResponder&& responder) {
        const bool comChamadas = req.query().queryItemValue(QStringLiteral("chamadas")) != QLatin1String("0");
        auto r = std::make_shared<QHttpServerResponder>(std::move(responder));
        autenticacao.autorizar(req, [&seguidores, r, alvo = QPointer<QTcpSocket>(r->socket()), comChamadas](bool autorizado) {
            if (!alvo || alvo->state() != QAbstractSocket::ConnectedState)
                return;
            if (!autorizado)
                return escrever(*r, QHttpServerResponder::StatusCode::Unauthorized, "text/plain; charset=utf-8",
                                 QByteArray("Senha do painel necessária\n"));
            seguidores.seguir(*r, comChamadas);
        });
    });
    servidor.route("/metrics", Metodo::Get, [&](const QHttpServerRequest& req, QHttpServerResponder&& r) {
        servir(req, std::move(r), "text/plain; version=0.0.4; charset=utf-8", [&] {
            quadro_.pedido();
            return DocumentoPainel::metricas(*quadro_.atual());
        });
    });
    auto* tcp = new TcpLimitado(limites_, maiorRequisicao_);
    if (!tcp->listen(QHostAddress(configuracao_.endereco), quint16(configuracao_.porta))) {
        erro_ = QStringLiteral("%1:%2 não pôde ser aberto: %3")
                    .arg(configuracao_.endereco)
                    .arg(configuracao_.porta)
                    .arg(tcp->errorString());
        delete tcp;
        pronto_.release();
        return;
    }
    servidor.bind(tcp);   // the server owns it from here
    tcp->lidoPor(&servidor);
    porta_ = tcp->serverPort();
    pronto_.release();
    exec();
}
