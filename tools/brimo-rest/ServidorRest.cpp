/*
 * Serves the REST protocol on Qt HTTP Server. handleRequest marks a guarded connection as
 * answering; atender then checks framing, credentials, route, method, encoding and JSON in that
 * order, and either returns an answer or hands a select to consultar. consultar runs the select on
 * the one-thread pool and queues the reply back to this object's thread, where enviar writes it.
 * enviar either gives the connection back to GuardaConexoes through respondida (status 200) or
 * closes it. consultando_ counts selects handed to the worker and not yet back on the event loop,
 * and caps that queue at filaConsultas.
 */
#include "ServidorRest.h"

#include "BancoLeitura.h"
#include "GuardaConexoes.h"
#include "base/Gzip.h"

#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cstdio>

namespace {

QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray erro(const QString& texto)
{
    return json(QJsonObject{{"erro", texto}});
}

QByteArray sha256(const QByteArray& dados)
{
    return QCryptographicHash::hash(dados, QCryptographicHash::Sha256);
}

// Equal-length digests compared without an early exit, so timing tells nothing.
bool iguaisTempoConstante(const QByteArray& a, const QByteArray& b)
{
    // A size mismatch starts dif at 1, so digests of different lengths never compare equal; the
    // loop only covers the shorter length (32 against 31 bytes gives false).
    unsigned char dif = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i)
        dif |= static_cast<unsigned char>(a[i] ^ b[i]);
    return dif == 0;
}

}

// Only the SHA-256 of "usuario:senha" is kept, so autenticado always compares two 32-byte digests.
// The guard gets the same limiteCabecalho and limiteCorpo used here.
ServidorRest::ServidorRest(BancoLeitura& banco, const QString& usuario, const QString& senha,
                           const QString& pooler, int maximoConexoes, int prazoConexaoMs, QObject* parent)
    : QAbstractHttpServer(parent), banco_(banco), credencial_(sha256((usuario + ':' + senha).toUtf8())),
      pooler_(pooler),
      guarda_(new GuardaConexoes({maximoConexoes, limiteCabecalho, limiteCorpo, prazoConexaoMs}, this))
{
    consultas_.setMaxThreadCount(1);  // one database connection, one select at a time
}

ServidorRest::~ServidorRest()
{
    // Blocks until the running and queued selects end, since their tasks use this object and its
    // banco_.
    consultas_.waitForDone();
}

bool ServidorRest::escutar(const QHostAddress& endereco, quint16 porta)
{
    if (!guarda_->listen(endereco, porta))
        return false;
    // Bound only after listen succeeds, so a failed listen leaves nothing bound and erroEscuta
    // reports the guard's error.
    bind(guarda_);
    return true;
}

QString ServidorRest::erroEscuta() const
{
    return guarda_->errorString();
}

quint16 ServidorRest::porta() const
{
    return guarda_->serverPort();
}

bool ServidorRest::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Only ConexaoGuardada sockets follow the one-request-at-a-time rule; any other socket goes
    // straight to atender.
    if (auto* c = qobject_cast<ConexaoGuardada*>(socket)) {
        if (c->respondendo()) {
            // A second request before the first one's answer: no pipelining. After an
            // answer that closes the connection, what follows is dropped.
            if (c->state() == QAbstractSocket::ConnectedState)
                c->fechar();
            // Returning true tells the library the request was handled, so missingHandler does not
            // answer it as well.
            return true;
        }
        // Set before anything is answered, so the guard no longer closes this connection to make
        // room.
        c->emResposta();
    }
    const bool gzip = Gzip::aceito(request.value("accept-encoding"));
    // An empty optional means consultar took the request and the worker answers later, so nothing
    // is written here.
    if (const auto resposta = atender(request, socket, gzip)) {
        QHttpServerResponder responder = makeResponder(request, socket);
        enviar(responder, *resposta, gzip ? Gzip::comprimir(resposta->corpo) : resposta->corpo, gzip);
    }
    return true;
}

void ServidorRest::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    const QByteArray corpo = erro(QStringLiteral("Recurso não encontrado"));
    enviar(responder, {404, corpo}, corpo, false);
}

std::optional<ServidorRest::Resposta> ServidorRest::atender(const QHttpServerRequest& r, QTcpSocket* s, bool gzip)
{
    // Any Transfer-Encoding is refused, so a body only comes with Content-Length; this is checked
    // even before authentication.
    if (!r.value("transfer-encoding").isEmpty())
        return Resposta{411, erro(QStringLiteral("Envie o corpo com Content-Length"))};
    if (!autenticado(r.value("authorization")))
        return Resposta{401, erro(QStringLiteral("Usuário ou senha inválidos"))};

    const QString caminho = r.url().path();
    const QString base = '/' + pooler_ + '/';
    // With pooler "P", path "/P/eco" gives base "/P/" and rota "eco"; "/P/x/eco" gives "x/eco" and
    // a 404; a path outside the base gives an empty rota.
    const QString rota = caminho.startsWith(base) ? caminho.mid(base.size()) : QString();
    if (rota != QLatin1String("eco") && rota != QLatin1String("selecionar"))
        return Resposta{404, erro(QStringLiteral("Recurso não encontrado: %1").arg(caminho))};
    if (r.method() != QHttpServerRequest::Method::Post)
        return Resposta{405, erro(QStringLiteral("Use POST"))};

    QByteArray corpo = r.body();
    const QByteArray codificacao = r.value("content-encoding").toLower();
    if (codificacao == "gzip") {
        // The unpacked size is bounded by limiteCorpo as well, so a small gzip body cannot grow
        // past 1 MiB.
        const auto aberto = Gzip::descomprimir(corpo, limiteCorpo);
        if (!aberto)
            return Resposta{400, erro(QStringLiteral("Corpo gzip inválido ou acima de %1 bytes").arg(limiteCorpo))};
        corpo = *aberto;
    } else if (!codificacao.isEmpty() && codificacao != "identity") {
        return Resposta{415, erro(QStringLiteral("Content-Encoding não suportado: %1").arg(QString::fromUtf8(codificacao)))};
    }

    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(corpo, &pe);
    // A valid JSON array parses with NoError yet is not an object, which is why that case gets
    // "esperado um objeto".
    if (!doc.isObject())
        return Resposta{400, erro(QStringLiteral("JSON inválido: %1").arg(pe.error == QJsonParseError::NoError
                                                                      ? QStringLiteral("esperado um objeto")
                                                                      : pe.errorString()))};
    const QJsonObject o = doc.object();

    if (rota == QLatin1String("eco")) {
        if (!o.value("eco").isString())
            return Resposta{400, erro(QStringLiteral("Campo \"eco\" (texto) obrigatório"))};
        return Resposta{200, json(QJsonObject{{"eco", o.value("eco")}, {"servidor", "brimo-rest"}})};
    }
    if (!o.value("sql").isString())
        return Resposta{400, erro(QStringLiteral("Campo \"sql\" (texto) obrigatório"))};
    const QJsonValue parametros = o.value("parametros");
    // An absent or null parametros becomes an empty object through toObject below.
    if (!parametros.isUndefined() && !parametros.isNull() && !parametros.isObject())
        return Resposta{400, erro(QStringLiteral("Campo \"parametros\" deve ser um objeto"))};
    // Checked after every cheap validation, so a malformed request still gets its own 400 while
    // the queue is full.
    if (consultando_ >= filaConsultas)
        return Resposta{503, erro(QStringLiteral("Servidor ocupado: consultas demais na fila; tente novamente"))};
    consultar(s, r, o.value("sql").toString(), parametros.toObject(), gzip);
    return std::nullopt;
}

void ServidorRest::consultar(QTcpSocket* s, const QHttpServerRequest& r, const QString& sql,
                             const QJsonObject& parametros, bool gzip)
{
    // Raised here and lowered only in the queued call on this object's thread, so the counter is
    // touched only on the event loop.
    ++consultando_;
    // The responder only writes to the socket, and only while the socket is still connected.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(r, s));
    // The QPointer turns null if the socket is destroyed while the select runs; that is checked
    // back on the event loop.
    consultas_.start([this, alvo = QPointer<QTcpSocket>(s), responder, sql, parametros, gzip] {
        const BancoLeitura::Resposta res = banco_.selecionar(sql, parametros);
        const QByteArray corpo = json(res.corpo);
        // Built and packed here, so the event loop never waits on a big answer.
        const QByteArray enviado = gzip ? Gzip::comprimir(corpo) : corpo;
        QMetaObject::invokeMethod(this, [this, alvo, responder, status = res.status, corpo, enviado, gzip] {
            --consultando_;
            // When the client has gone, the answer is dropped, but the counter was already lowered
            // above.
            if (alvo && alvo->state() == QAbstractSocket::ConnectedState)
                enviar(*responder, {status, corpo}, enviado, gzip);
        }, Qt::QueuedConnection);
    });
}

bool ServidorRest::autenticado(const QByteArray& autorizacao) const
{
    // Only the "Basic " and "basic " prefixes are taken; mid(6) skips those six bytes.
    if (!autorizacao.startsWith("Basic ") && !autorizacao.startsWith("basic "))
        return false;
    const auto dec = QByteArray::fromBase64Encoding(autorizacao.mid(6).trimmed(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // "Basic dTpz" decodes to "u:s", whose SHA-256 must equal credencial_; a Base64 error fails
    // before any comparison.
    return dec && iguaisTempoConstante(sha256(*dec), credencial_);
}

void ServidorRest::enviar(QHttpServerResponder& responder, const Resposta& r, const QByteArray& corpo, bool gzip)
{
    // A good answer keeps the connection for the client's next request; any other
    // closes it.
    const bool manter = r.status == 200;
    responder.writeStatusLine(QHttpServerResponder::StatusCode(r.status));
    responder.writeHeader("Content-Type", "application/json; charset=utf-8");
    responder.writeHeader("Content-Length", QByteArray::number(corpo.size()));
    if (!manter)
        responder.writeHeader("Connection", "close");
    if (gzip)
        responder.writeHeader("Content-Encoding", "gzip");
    if (r.status == 401)
        responder.writeHeader("WWW-Authenticate", "Basic realm=\"brimo-rest\", charset=\"UTF-8\"");
    if (r.status == 405)
        responder.writeHeader("Allow", "POST");
    responder.writeBody(corpo);
    // For a non-200 answer, writeBody has already set escreveu_, so ConexaoGuardada's
    // disconnectFromHost closes normally instead of answering 400.
    auto* c = qobject_cast<ConexaoGuardada*>(responder.socket());
    if (manter && c)
        c->respondida();
    else
        responder.socket()->disconnectFromHost();
    // Logs the first 500 bytes of the unpacked body, never the gzip bytes that were sent.
    if (r.status != 200)
        std::fprintf(stderr, "brimo-rest: HTTP %d %s\n", r.status, r.corpo.left(500).constData());
}
