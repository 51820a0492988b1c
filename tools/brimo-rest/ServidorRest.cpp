#include "ServidorRest.h"

#include "BancoLeitura.h"
#include "Gzip.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>
#include <cstdio>

struct ServidorRest::Requisicao {
    QByteArray metodo;
    QByteArray caminho;
    std::map<QByteArray, QByteArray> cabecalhos;  // names in lower case
    qsizetype tamanho = 0;                         // Content-Length
    QByteArray corpo;

    QByteArray cabecalho(const QByteArray& nome) const
    {
        const auto it = cabecalhos.find(nome);
        return it == cabecalhos.end() ? QByteArray() : it->second;
    }
};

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
    unsigned char dif = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i)
        dif |= static_cast<unsigned char>(a[i] ^ b[i]);
    return dif == 0;
}

const char* frase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
    }
}

bool aceitaGzip(const QByteArray& acceptEncoding)
{
    for (const QByteArray& item : acceptEncoding.split(',')) {
        const QList<QByteArray> partes = item.split(';');
        if (partes[0].trimmed().toLower() != "gzip")
            continue;
        const QByteArray q = partes.size() > 1 ? partes[1].trimmed().toLower() : QByteArray();
        return !(q.startsWith("q=") && q.mid(2).toDouble() == 0.0);
    }
    return false;
}

// Reads the request line and headers. Gives the error answer when they are not
// acceptable, nothing when the request may go on.
std::optional<std::pair<int, QString>> analisarCabecalho(const QByteArray& texto, ServidorRest::Requisicao& r)
{
    const QList<QByteArray> linhas = texto.split('\n');
    const QList<QByteArray> inicio = linhas[0].trimmed().split(' ');
    if (inicio.size() != 3 || !inicio[2].startsWith("HTTP/1."))
        return std::pair(400, QStringLiteral("Requisição HTTP inválida"));
    r.metodo = inicio[0];
    r.caminho = inicio[1].split('?')[0];
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const QByteArray linha = linhas[i].trimmed();
        const qsizetype dp = linha.indexOf(':');
        if (dp <= 0)
            return std::pair(400, QStringLiteral("Cabeçalho HTTP inválido"));
        const QByteArray nome = linha.left(dp).trimmed().toLower();
        const QByteArray valor = linha.mid(dp + 1).trimmed();
        auto [it, novo] = r.cabecalhos.emplace(nome, valor);
        if (!novo) {
            if (nome == "content-length" && it->second != valor)
                return std::pair(400, QStringLiteral("Content-Length repetido"));
            it->second += ", " + valor;
        }
    }
    if (!r.cabecalho("transfer-encoding").isEmpty())
        return std::pair(411, QStringLiteral("Envie o corpo com Content-Length"));
    const QByteArray cl = r.cabecalho("content-length").split(',')[0].trimmed();
    if (!cl.isEmpty()) {
        bool ok = false;
        r.tamanho = cl.toLongLong(&ok);
        if (!ok || r.tamanho < 0 || cl.startsWith('+'))
            return std::pair(400, QStringLiteral("Content-Length inválido"));
        if (r.tamanho > ServidorRest::limiteCorpo)
            return std::pair(413, QStringLiteral("Corpo da requisição acima de %1 bytes").arg(ServidorRest::limiteCorpo));
    }
    return std::nullopt;
}

}

ServidorRest::ServidorRest(BancoLeitura& banco, const QString& usuario, const QString& senha,
                           const QString& pooler, int maximoConexoes, QObject* parent)
    : QObject(parent), banco_(banco), credencial_(sha256((usuario + ':' + senha).toUtf8())), pooler_(pooler),
      maximoConexoes_(maximoConexoes)
{
    // Qt accepts one connection ahead of us only, so the cap holds the descriptors too.
    servidor_.setMaxPendingConnections(1);
    connect(&servidor_, &QTcpServer::newConnection, this, &ServidorRest::aceitar);
    consultas_.setMaxThreadCount(1);  // one database connection, one select at a time
}

ServidorRest::~ServidorRest()
{
    consultas_.waitForDone();
}

bool ServidorRest::escutar(const QHostAddress& endereco, quint16 porta)
{
    return servidor_.listen(endereco, porta);
}

void ServidorRest::aceitar()
{
    while (servidor_.hasPendingConnections()) {
        if (abertas_ >= maximoConexoes_ && !abrirEspaco()) {
            // All open connections are being answered: new ones wait in the listen queue.
            servidor_.pauseAccepting();
            return;
        }
        QTcpSocket* s = servidor_.nextPendingConnection();
        ++abertas_;
        buffers_[s] = {++ultima_, {}};
        connect(s, &QTcpSocket::readyRead, this, [this, s] { ler(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            buffers_.erase(s);
            s->deleteLater();
            --abertas_;
            // Queued: this may run inside abort() while aceitar is making room.
            if (abertas_ < maximoConexoes_)
                QMetaObject::invokeMethod(this, [this] {
                    servidor_.resumeAccepting();
                    aceitar();
                }, Qt::QueuedConnection);
        });
        // A client that never finishes its request does not hold the socket forever.
        QTimer::singleShot(prazoConexaoMs, s, [s] { s->abort(); });
    }
}

// Closes the connection whose request has waited longest; false when there is none.
bool ServidorRest::abrirEspaco()
{
    const auto maisAntiga = std::min_element(buffers_.begin(), buffers_.end(), [](const auto& a, const auto& b) {
        return a.second.ordem < b.second.ordem;
    });
    if (maisAntiga == buffers_.end())
        return false;
    QTcpSocket* s = maisAntiga->first;
    buffers_.erase(maisAntiga);
    s->abort();  // closes the descriptor now; the count follows on 'disconnected'
    return true;
}

void ServidorRest::ler(QTcpSocket* s)
{
    const auto it = buffers_.find(s);
    if (it == buffers_.end())
        return;  // already answered
    QByteArray& buf = it->second.buffer;
    buf += s->readAll();

    const qsizetype fimCabecalho = buf.indexOf("\r\n\r\n");
    if (fimCabecalho > limiteCabecalho || (fimCabecalho < 0 && buf.size() > limiteCabecalho)) {
        responder(s, {400, erro(QStringLiteral("Cabeçalho HTTP grande demais"))}, false);
        return;
    }
    if (fimCabecalho < 0)
        return;
    Requisicao r;
    if (const auto falha = analisarCabecalho(buf.left(fimCabecalho), r)) {
        responder(s, {falha->first, erro(falha->second)}, false);
        return;
    }
    const bool gzip = aceitaGzip(r.cabecalho("accept-encoding"));
    const qsizetype recebido = buf.size() - fimCabecalho - 4;
    if (recebido < r.tamanho) {
        if (r.cabecalho("expect").toLower() == "100-continue" && !s->property("continuou").toBool()) {
            s->write("HTTP/1.1 100 Continue\r\n\r\n");
            s->setProperty("continuou", true);
        }
        return;
    }
    r.corpo = buf.mid(fimCabecalho + 4, r.tamanho);
    buffers_.erase(it);  // one request per connection; anything after it is ignored
    if (const auto resposta = atender(s, r, gzip))
        responder(s, *resposta, gzip);
}

std::optional<ServidorRest::Resposta> ServidorRest::atender(QTcpSocket* s, const Requisicao& r, bool gzip)
{
    if (!autenticado(r.cabecalho("authorization")))
        return Resposta{401, erro(QStringLiteral("Usuário ou senha inválidos"))};

    const QByteArray base = '/' + pooler_.toUtf8() + '/';
    const QByteArray rota = r.caminho.startsWith(base) ? r.caminho.mid(base.size()) : QByteArray();
    if (rota != "eco" && rota != "selecionar")
        return Resposta{404, erro(QStringLiteral("Recurso não encontrado: %1").arg(QString::fromUtf8(r.caminho)))};
    if (r.metodo != "POST")
        return Resposta{405, erro(QStringLiteral("Use POST"))};

    QByteArray corpo = r.corpo;
    const QByteArray codificacao = r.cabecalho("content-encoding").toLower();
    if (codificacao == "gzip") {
        const auto aberto = Gzip::descomprimir(corpo, limiteCorpo);
        if (!aberto)
            return Resposta{400, erro(QStringLiteral("Corpo gzip inválido ou acima de %1 bytes").arg(limiteCorpo))};
        corpo = *aberto;
    } else if (!codificacao.isEmpty() && codificacao != "identity") {
        return Resposta{415, erro(QStringLiteral("Content-Encoding não suportado: %1").arg(QString::fromUtf8(codificacao)))};
    }

    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(corpo, &pe);
    if (!doc.isObject())
        return Resposta{400, erro(QStringLiteral("JSON inválido: %1").arg(pe.error == QJsonParseError::NoError
                                                                      ? QStringLiteral("esperado um objeto")
                                                                      : pe.errorString()))};
    const QJsonObject o = doc.object();

    if (rota == "eco") {
        if (!o.value("eco").isString())
            return Resposta{400, erro(QStringLiteral("Campo \"eco\" (texto) obrigatório"))};
        return Resposta{200, json(QJsonObject{{"eco", o.value("eco")}, {"servidor", "brimo-rest"}})};
    }
    if (!o.value("sql").isString())
        return Resposta{400, erro(QStringLiteral("Campo \"sql\" (texto) obrigatório"))};
    const QJsonValue parametros = o.value("parametros");
    if (!parametros.isUndefined() && !parametros.isNull() && !parametros.isObject())
        return Resposta{400, erro(QStringLiteral("Campo \"parametros\" deve ser um objeto"))};
    if (consultando_ >= filaConsultas)
        return Resposta{503, erro(QStringLiteral("Servidor ocupado: consultas demais na fila; tente novamente"))};
    consultar(s, o.value("sql").toString(), parametros.toObject(), gzip);
    return std::nullopt;
}

void ServidorRest::consultar(QTcpSocket* s, const QString& sql, const QJsonObject& parametros, bool gzip)
{
    ++consultando_;
    consultas_.start([this, alvo = QPointer<QTcpSocket>(s), sql, parametros, gzip] {
        const BancoLeitura::Resposta res = banco_.selecionar(sql, parametros);
        const QByteArray corpo = json(res.corpo);
        // Built and packed here, so the event loop never waits on a big answer.
        const QByteArray enviado = gzip ? Gzip::comprimir(corpo) : corpo;
        QMetaObject::invokeMethod(this, [this, alvo, status = res.status, corpo, enviado, gzip] {
            --consultando_;
            if (alvo)
                enviar(alvo, {status, corpo}, enviado, gzip);
        }, Qt::QueuedConnection);
    });
}

bool ServidorRest::autenticado(const QByteArray& autorizacao) const
{
    if (!autorizacao.startsWith("Basic ") && !autorizacao.startsWith("basic "))
        return false;
    const auto dec = QByteArray::fromBase64Encoding(autorizacao.mid(6).trimmed(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    return dec && iguaisTempoConstante(sha256(*dec), credencial_);
}

void ServidorRest::responder(QTcpSocket* s, const Resposta& r, bool gzip)
{
    enviar(s, r, gzip ? Gzip::comprimir(r.corpo) : r.corpo, gzip);
}

void ServidorRest::enviar(QTcpSocket* s, const Resposta& r, const QByteArray& corpo, bool gzip)
{
    buffers_.erase(s);  // one request per connection; anything after it is ignored
    QByteArray cab = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + frase(r.status) + "\r\n"
                     "Content-Type: application/json; charset=utf-8\r\n"
                     "Content-Length: " + QByteArray::number(corpo.size()) + "\r\n"
                     "Connection: close\r\n";
    if (gzip)
        cab += "Content-Encoding: gzip\r\n";
    if (r.status == 401)
        cab += "WWW-Authenticate: Basic realm=\"brimo-rest\", charset=\"UTF-8\"\r\n";
    if (r.status == 405)
        cab += "Allow: POST\r\n";
    s->write(cab + "\r\n" + corpo);
    s->disconnectFromHost();
    if (r.status != 200)
        std::fprintf(stderr, "brimo-rest: HTTP %d %s\n", r.status, r.corpo.left(500).constData());
}
