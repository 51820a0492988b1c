/*
 * Sends JSON POST requests through one libcurl easy handle, held in Sessao and kept between calls.
 * url() builds the address from servidor, porta and pooler and throws Erro for bad settings.
 * requisitar turns transport, HTTP and JSON failures into FalhaRest and drops the handle when a
 * request fails. ativar sends a random token to "eco" and stores the short reason for a failure.
 * selecionar turns failures into Erro and builds a ResultadoRest from the "colunas" and "linhas"
 * arrays.
 */
#include "base/ClienteRest.h"

#include "base/Erro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QUrl>

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

// 64 << 20 is 67,108,864 bytes, the most a response body may hold.
constexpr qsizetype limiteResposta = 64 << 20;

// Thrown inside the client when the server could not be asked or gave no good answer;
// ativar turns it into "inactive", selecionar into Erro.
struct FalhaRest {
    // Member initializers run in declaration order, so FalhaRest{msg} also copies msg into resumo.
    QString mensagem;
    // The same without what changes from one try to the next (curl's elapsed times),
    // so a lasting fault reads the same on every check.
    QString resumo = mensagem;
};

void iniciarCurl()
{
    static std::once_flag feito;
    // call_once runs curl_global_init once per process, even when clients are made on several
    // threads.
    std::call_once(feito, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t receber(char* dados, size_t tam, size_t n, void* destino)
{
    auto* corpo = static_cast<QByteArray*>(destino);
    // Returning fewer bytes than curl passed in makes curl_easy_perform fail with a write error,
    // so a body that is too large becomes a FalhaRest.
    if (corpo->size() + qsizetype(tam * n) > limiteResposta)
        return 0;  // aborts the transfer
    corpo->append(dados, qsizetype(tam * n));
    return tam * n;
}

QVariant deJson(const QJsonValue& v)
{
    // An object holding a string "blob" is base64 decoded into a QByteArray; every other value
    // goes through QJsonValue::toVariant.
    if (v.isObject() && v.toObject().value("blob").isString())
        return QByteArray::fromBase64(v.toObject().value("blob").toString().toLatin1());
    return v.toVariant();
}

}

ResultadoRest::ResultadoRest(QStringList colunas, QList<QVariantList> linhas)
    : colunas_(std::move(colunas)), linhas_(std::move(linhas))
{
}

QVariant ResultadoRest::valor(qsizetype linha, const QString& coluna) const
{
    qsizetype c = 0;
    // A linear, case-insensitive search; the first matching column name wins.
    while (c < colunas_.size() && colunas_[c].compare(coluna, Qt::CaseInsensitive) != 0)
        ++c;
    if (c == colunas_.size())
        throw Erro(QStringLiteral("Campo '%1' não encontrado no resultado do servidor REST").arg(coluna));
    // A row out of range, or a row shorter than the column list, gives a null QVariant instead of
    // throwing.
    if (linha < 0 || linha >= linhas_.size() || c >= linhas_[linha].size())
        return {};
    return linhas_[linha][c];
}

struct ClienteRest::Sessao {
    // curl_easy_init can return null; requisitar checks this before using the handle.
    Sessao() : curl(curl_easy_init()) {}
    ~Sessao()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
    CURL* curl;
};

ClienteRest::ClienteRest()
{
    iniciarCurl();
}

// Defined here because the header only declares Sessao, and unique_ptr needs the complete type to
// destroy it.
ClienteRest::ClienteRest(ClienteRest&&) noexcept = default;
ClienteRest& ClienteRest::operator=(ClienteRest&&) noexcept = default;
ClienteRest::~ClienteRest() = default;

QString ClienteRest::url(const QString& recurso) const
{
    const bool tls = servidor.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const QString host = tls ? servidor.mid(8) : servidor;
    if (host.trimmed().isEmpty())
        throw Erro(QStringLiteral("Servidor REST não configurado"));
    if (porta <= 0 || porta > 65535)
        throw Erro(QStringLiteral("Porta do servidor REST inválida: %1").arg(porta));
    QUrl u;
    u.setScheme(tls ? QStringLiteral("https") : QStringLiteral("http"));
    // In StrictMode a bad host leaves host() empty, which the check below reports.
    u.setHost(host, QUrl::StrictMode);
    u.setPort(porta);
    // With the default pooler and recurso "eco", the path is "/TDmPrincipal.RESTDWPoolerDB1/eco".
    u.setPath('/' + pooler + '/' + recurso);
    if (!u.isValid() || u.host().isEmpty())
        throw Erro(QStringLiteral("Servidor REST inválido: %1").arg(servidor));
    return u.toString(QUrl::FullyEncoded);
}

QJsonObject ClienteRest::requisitar(const QString& recurso, const QJsonObject& corpo)
{
    // url() runs first and throws Erro, not FalhaRest, so ativar does not catch a settings error.
    const QByteArray endereco = url(recurso).toUtf8();
    // curl does not copy CURLOPT_POSTFIELDS, so 'envio' must live until curl_easy_perform returns,
    // as this local does.
    const QByteArray envio = QJsonDocument(corpo).toJson(QJsonDocument::Compact);
    const QByteArray usu = usuario.toUtf8();
    const QByteArray sen = senha.toUtf8();

    // The handle keeps its connection between requests; its options are set anew.
    if (sessao_)
        curl_easy_reset(sessao_->curl);
    else
        sessao_ = std::make_unique<Sessao>();
    // A handle that failed to start is dropped at once, so the next call tries a new one.
    if (!sessao_->curl) {
        sessao_.reset();
        throw Erro(QStringLiteral("Não foi possível iniciar o cliente REST"));
    }
    // Whatever goes wrong below, the next request starts on a new connection.
    auto descartar = qScopeGuard([this] { sessao_.reset(); });
    curl_slist* cab = nullptr;
    cab = curl_slist_append(cab, "Content-Type: application/json; charset=utf-8");
    cab = curl_slist_append(cab, "Accept: application/json");
    cab = curl_slist_append(cab, "Expect:");  // small bodies: no 100-continue round trip
    // The header list is freed on every way out of the function, throws included.
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> guardaCab(cab, curl_slist_free_all);

    QByteArray resposta;
    // Zeroed so that an empty buffer can be told apart and curl_easy_strerror used in its place.
    char erroCurl[CURL_ERROR_SIZE] = {};
    CURL* c = sessao_->curl;
    curl_easy_setopt(c, CURLOPT_URL, endereco.constData());
    // Only http and https are allowed, so the server setting cannot reach any other protocol.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // "*" turns off any proxy for every host.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, usu.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, sen.constData());
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(tempoConexaoMs));
    // The connect limit covers only connecting; this limit covers the whole request, connecting
    // included.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(tempoRequisicaoMs));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cab);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, envio.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(envio.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receber);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &resposta);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erroCurl);

    const QString onde = servidor + ':' + QString::number(porta);
    const CURLcode r = curl_easy_perform(c);
    if (r != CURLE_OK) {
        const QString modelo = QStringLiteral("Falha na comunicação com o servidor REST %1: %2");
        // The first message carries curl's detailed text from erroCurl; the resumo uses the fixed
        // text for the code.
        throw FalhaRest{modelo.arg(onde, QString::fromUtf8(*erroCurl ? erroCurl : curl_easy_strerror(r))),
                        modelo.arg(onde, QString::fromUtf8(curl_easy_strerror(r)))};
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

    QJsonParseError pe;
    // The body is parsed before the status checks, so a non-200 answer can add the server's "erro"
    // field. Bad JSON yields an empty object and so an empty reason.
    const QJsonDocument doc = QJsonDocument::fromJson(resposta, &pe);
    const QString erroServidor = doc.object().value("erro").toString();
    // 401 gets its own message ahead of the general non-200 case.
    if (status == 401)
        throw FalhaRest{QStringLiteral("O servidor REST %1 recusou o usuário ou a senha (HTTP 401)").arg(onde)};
    if (status != 200)
        throw FalhaRest{QStringLiteral("O servidor REST %1 respondeu HTTP %2%3")
                            .arg(onde).arg(status)
                            .arg(erroServidor.isEmpty() ? QString() : QStringLiteral(": ") + erroServidor)};
    if (!doc.isObject())
        throw FalhaRest{QStringLiteral("Resposta inválida do servidor REST %1").arg(onde)};
    // The connection is kept only when the request fully succeeded.
    descartar.dismiss();
    return doc.object();
}

void ClienteRest::ativar()
{
    // A random 64-bit number in base 36; the server must return exactly this string.
    const QString eco = QString::number(QRandomGenerator::global()->generate64(), 36);
    // Set false first, so an Erro thrown by url() leaves the client inactive.
    ativo_ = false;
    try {
        const QJsonObject r = requisitar(QStringLiteral("eco"), {{"eco", eco}});
        ativo_ = r.value("eco").toString() == eco;
        ultimaFalha_ = ativo_ ? QString() : QStringLiteral("Resposta de eco inválida do servidor REST");
    } catch (const FalhaRest& f) {
        // The resumo keeps ultimaFalha the same across repeated checks that fail for the same
        // reason.
        ultimaFalha_ = f.resumo;
    }
}

ResultadoRest ClienteRest::selecionar(const QString& sql, const QVariantMap& parametros)
{
    QJsonObject r;
    try {
        r = requisitar(QStringLiteral("selecionar"),
                       {{"sql", sql}, {"parametros", QJsonObject::fromVariantMap(parametros)}});
    } catch (const FalhaRest& f) {
        // The detailed message, with curl's own text, goes to the caller of a select.
        throw Erro(f.mensagem);
    }
    const QJsonValue colunas = r.value("colunas");
    const QJsonValue linhas = r.value("linhas");
    if (!colunas.isArray() || !linhas.isArray())
        throw Erro(QStringLiteral("Resposta inválida do servidor REST: faltam colunas ou linhas"));
    QStringList nomes;
    for (const QJsonValue& c : colunas.toArray())
        nomes << c.toString();
    QList<QVariantList> valores;
    for (const QJsonValue& l : linhas.toArray()) {
        QVariantList linha;
        // A row that is not an array becomes an empty row; valor then reads its fields as null.
        for (const QJsonValue& v : l.toArray())
            linha << deJson(v);
        valores << linha;
    }
    return ResultadoRest(nomes, valores);
}
