#include "painel/ServidorPainel.h"

#include "base/SenhaConfiguracao.h"
#include "base/LogAutomacao.h"
#include "painel/DocumentoPainel.h"
#include "painel/QuadroPainel.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sodium.h>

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

constexpr int LinhasLog = 300;

// Bounds what idle or flooding clients can hold: at most MaximoConexoes open at once
// (more are closed at once), and a connection that sends nothing for OciosaMs is closed.
class TcpLimitado : public QTcpServer {
protected:
    void incomingConnection(qintptr descritor) override
    {
        auto* s = new QTcpSocket(this);
        if (!s->setSocketDescriptor(descritor) || abertas_ >= ServidorPainel::MaximoConexoes) {
            s->abort();
            s->deleteLater();
            return;
        }
        ++abertas_;
        connect(s, &QObject::destroyed, this, [this] { --abertas_; });
        connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
        auto* ociosa = new QTimer(s);
        ociosa->setSingleShot(true);
        connect(ociosa, &QTimer::timeout, s, &QAbstractSocket::abort);
        connect(s, &QIODevice::readyRead, ociosa, qOverload<>(&QTimer::start));
        ociosa->start(ServidorPainel::OciosaMs);
        addPendingConnection(s);
    }

private:
    int abertas_ = 0;
};

QByteArray recurso(const QString& nome)
{
    QFile f(QStringLiteral(":/painel/") + nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Basic authentication against the password hash. The hash is slow on purpose, so a
// header once accepted is remembered (as a keyed digest) and later requests cost nothing.
class Autenticacao {
public:
    explicit Autenticacao(QByteArray hash) : hash_(std::move(hash))
    {
        randombytes_buf(chave_, sizeof chave_);
    }

    bool autorizado(const QHttpServerRequest& req)
    {
        if (hash_.isEmpty())
            return true;
        const QByteArray cabecalho = req.value("Authorization");
        if (!cabecalho.startsWith("Basic "))
            return false;
        const QByteArray resumo = digerir(cabecalho);
        if (!aceito_.isEmpty() && sodium_memcmp(resumo.constData(), aceito_.constData(), size_t(resumo.size())) == 0)
            return true;
        const QByteArray par = QByteArray::fromBase64(cabecalho.mid(6).trimmed());
        const qsizetype doisPontos = par.indexOf(':');
        if (doisPontos < 0 || !SenhaConfiguracao::confere(hash_, par.mid(doisPontos + 1)))
            return false;
        aceito_ = resumo;
        return true;
    }

private:
    QByteArray digerir(const QByteArray& texto) const
    {
        QByteArray r(crypto_generichash_BYTES, '\0');
        crypto_generichash(reinterpret_cast<unsigned char*>(r.data()), size_t(r.size()),
                           reinterpret_cast<const unsigned char*>(texto.constData()), size_t(texto.size()), chave_,
                           sizeof chave_);
        return r;
    }

    QByteArray hash_;
    unsigned char chave_[crypto_generichash_KEYBYTES];
    QByteArray aceito_;
};

}  // namespace

ServidorPainel::ServidorPainel(const QuadroPainel& quadro, ConfiguracaoPainel configuracao)
    : quadro_(quadro), configuracao_(std::move(configuracao))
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
    Autenticacao autenticacao(configuracao_.senha);
    const QByteArray html = recurso(QStringLiteral("index.html"));
    const QByteArray css = recurso(QStringLiteral("painel.css"));
    const QByteArray js = recurso(QStringLiteral("painel.js"));

    QHttpServer servidor;
    const auto servir = [&](const QHttpServerRequest& req, const QByteArray& tipo, const std::function<QByteArray()>& corpo) {
        if (!autenticacao.autorizado(req)) {
            QHttpServerResponse r("text/plain; charset=utf-8", QByteArray("Senha do painel necessária\n"),
                                  QHttpServerResponse::StatusCode::Unauthorized);
            r.setHeader("WWW-Authenticate", "Basic realm=\"Brimo Posto\", charset=\"UTF-8\"");
            return r;
        }
        return QHttpServerResponse(tipo, corpo());
    };
    using Metodo = QHttpServerRequest::Method;
    servidor.route("/", Metodo::Get, [&](const QHttpServerRequest& req) {
        return servir(req, "text/html; charset=utf-8", [&] { return html; });
    });
    servidor.route("/painel.css", Metodo::Get, [&](const QHttpServerRequest& req) {
        return servir(req, "text/css; charset=utf-8", [&] { return css; });
    });
    servidor.route("/painel.js", Metodo::Get, [&](const QHttpServerRequest& req) {
        return servir(req, "text/javascript; charset=utf-8", [&] { return js; });
    });
    // The document is made again only when the cycle published, a call was traced or
    // the log grew; a page polling between cycles costs almost nothing.
    struct {
        std::shared_ptr<const EstadoPainel> estado;
        quint64 geracao = 0;
        qint64 tamanhoLog = -1;
        QStringList log;
        QByteArray documento;
    } feito;
    servidor.route("/estado.json", Metodo::Get, [&](const QHttpServerRequest& req) {
        return servir(req, "application/json", [&] {
            const auto estado = quadro_.atual();
            const quint64 geracao = RastroChamadas::doProcesso().geracao();
            const qint64 tamanhoLog = QFileInfo(LogAutomacao::caminho()).size();   // the log only grows
            if (tamanhoLog != feito.tamanhoLog) {
                feito.tamanhoLog = tamanhoLog;
                feito.log = DocumentoPainel::ultimasLinhas(LogAutomacao::caminho(), LinhasLog);
                feito.documento.clear();
            }
            if (estado != feito.estado || geracao != feito.geracao || feito.documento.isEmpty()) {
                feito.estado = estado;
                feito.geracao = geracao;
                feito.documento = QJsonDocument(DocumentoPainel::json(*estado, RastroChamadas::doProcesso().ultimas(), feito.log))
                                      .toJson(QJsonDocument::Compact);
            }
            return DocumentoPainel::comCarimbo(feito.documento);
        });
    });
    servidor.route("/metrics", Metodo::Get, [&](const QHttpServerRequest& req) {
        return servir(req, "text/plain; version=0.0.4; charset=utf-8",
                      [&] { return DocumentoPainel::metricas(*quadro_.atual()); });
    });
    servidor.afterRequest([](QHttpServerResponse&& r) {
        r.setHeader("Cache-Control", "no-store");
        r.setHeader("X-Content-Type-Options", "nosniff");
        r.setHeader("Referrer-Policy", "no-referrer");
        r.setHeader("Content-Security-Policy",
                    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
                    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
        return std::move(r);
    });

    auto* tcp = new TcpLimitado;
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
    porta_ = tcp->serverPort();
    pronto_.release();
    exec();
}
