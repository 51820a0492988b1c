/*
 * Wraps one libcurl easy handle for FTP. preparar resets the handle and sets the URL, credentials,
 * timeouts and binary mode for each request; conectar, tamanho, baixar or baixarPequeno then
 * choose where the body goes, and executar runs the request. Every request hands a ProgressoFtp to
 * the progress callback, which reads the shared cancelado_ flag, so cancelar from another thread
 * aborts it. Failures come back as Erro carrying libcurl's message. The handle is created lazily
 * in preparar and freed in desconectar, which the destructor calls, so consecutive requests reuse
 * its connection.
 */
#include "update/ClienteFtp.h"

#include "base/Erro.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>
#include <mutex>

// State the progress callback reads: the cancel flag, an optional byte callback, the size already
// on disk before a resume, and the last total reported. ultimo starts at -1, so the first call is
// reported even at 0 bytes.
struct ProgressoFtp {
    const std::atomic<bool>* cancelado;
    const std::function<void(qint64)>* trabalho = nullptr;
    qint64 inicio = 0;
    qint64 ultimo = -1;
};

namespace {

void iniciarCurl()
{
    // curl_global_init runs once per process, however many clients are built.
    static std::once_flag feito;
    std::call_once(feito, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Default body sink: it accepts every byte and keeps none, so a request without a sink of its own
// still succeeds.
size_t descartar(char*, size_t tam, size_t n, void*)
{
    return tam * n;
}

size_t gravarArquivo(char* dados, size_t tam, size_t n, void* destino)
{
    auto* f = static_cast<QFile*>(destino);
    // Returning 0 instead of the full count on a short write makes libcurl abort the transfer with
    // a write error.
    return f->write(dados, qint64(tam * n)) == qint64(tam * n) ? tam * n : 0;
}

struct Memoria {
    QByteArray dados;
    qint64 limite;
};

size_t gravarMemoria(char* dados, size_t tam, size_t n, void* destino)
{
    auto* m = static_cast<Memoria*>(destino);
    // A chunk that would take the buffer past limite stops the transfer. With limite 1000, 900
    // held and a 200-byte chunk, it returns 0 and the request fails. Exactly limite bytes is
    // accepted.
    if (m->dados.size() + qint64(tam * n) > m->limite)
        return 0;
    m->dados.append(dados, qsizetype(tam * n));
    return tam * n;
}

// libcurl calls it about once a second even while nothing arrives, so a cancel also
// ends a stalled transfer or connect.
int progredir(void* p, curl_off_t, curl_off_t agora, curl_off_t, curl_off_t)
{
    auto* pr = static_cast<ProgressoFtp*>(p);
    // Nonzero aborts curl_easy_perform, and executar turns the resulting error into Erro.
    if (*pr->cancelado)
        return 1;
    // agora counts only this transfer's bytes, so adding inicio gives the whole file: a resume
    // from 4000 that has received 500 reports 4500.
    const qint64 total = pr->inicio + qint64(agora);
    if (total != pr->ultimo && pr->trabalho && *pr->trabalho) {
        pr->ultimo = total;
        (*pr->trabalho)(total);
    }
    return 0;
}

}

ClienteFtp::ClienteFtp()
{
    iniciarCurl();
}

ClienteFtp::~ClienteFtp()
{
    desconectar();
}

void ClienteFtp::definirEndereco(const QString& endereco)
{
    const QString e = endereco.trimmed();
    const qsizetype dois = e.lastIndexOf(QLatin1Char(':'));
    // "host:porta"; an IPv6 address without brackets has more than one ':'.
    if (dois > 0 && e.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        // "servidor:2121" gives port 2121, while "servidor:abc" or "servidor:0" raise Erro.
        // Without a single colon after the first character, the whole text is the host and the
        // port is 21.
        const int p = e.mid(dois + 1).toInt(&ok);
        if (!ok || p <= 0 || p > 65535)
            throw Erro(QStringLiteral("Porta do servidor de FTP inválida: %1").arg(e.mid(dois + 1)));
        host = e.left(dois);
        porta = p;
    } else {
        host = e;
        porta = 21;
    }
}

void ClienteFtp::preparar(const QString& remoto)
{
    // A cancel left set refuses each new request here, before any network work, until retomar
    // clears it.
    if (cancelado_)
        throw Erro(QStringLiteral("Transferência cancelada"));
    if (host.trimmed().isEmpty())
        throw Erro(QStringLiteral("Servidor de FTP não informado"));
    QUrl u;
    u.setScheme(QStringLiteral("ftp"));
    u.setHost(host, QUrl::StrictMode);
    u.setPort(porta);
    // Relative to the account's start folder: ftp://host/dir/file.
    u.setPath(QLatin1Char('/') + remoto);
    if (!u.isValid() || u.host().isEmpty())
        throw Erro(QStringLiteral("Servidor de FTP inválido: %1").arg(host));
    url_ = u.toString(QUrl::FullyEncoded).toUtf8();
    usuario_ = usuario.toUtf8();
    senha_ = senha.toUtf8();

    if (!h_)
        h_ = curl_easy_init();
    if (!h_)
        throw Erro(QStringLiteral("Não foi possível iniciar o cliente de FTP"));
    // Reset keeps the open connection of this handle.
    curl_easy_reset(h_);
    // Cleared so that executar can tell whether libcurl wrote a message for this request. libcurl
    // keeps the pointer to erro_, a member, for as long as the handle uses it.
    erro_[0] = '\0';
    curl_easy_setopt(h_, CURLOPT_URL, url_.constData());
    curl_easy_setopt(h_, CURLOPT_PROTOCOLS_STR, "ftp");
    // Direct FTP only: no other protocol, and no proxy for any host, whatever the environment
    // sets.
    curl_easy_setopt(h_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h_, CURLOPT_USERNAME, usuario_.constData());
    curl_easy_setopt(h_, CURLOPT_PASSWORD, senha_.constData());
    curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT_MS, long(tempoConexaoMs));
    curl_easy_setopt(h_, CURLOPT_FTP_RESPONSE_TIMEOUT, long(tempoParadoS));
    // A transfer under 1 byte per second for tempoParadoS seconds is aborted. The response timeout
    // covers a silent server between commands.
    curl_easy_setopt(h_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h_, CURLOPT_LOW_SPEED_TIME, long(tempoParadoS));
    curl_easy_setopt(h_, CURLOPT_TRANSFERTEXT, 0L);  // binary
    curl_easy_setopt(h_, CURLOPT_ERRORBUFFER, erro_);
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, descartar);
}

void ClienteFtp::executar(const QString& oQue, ProgressoFtp* pr)
{
    // Without a caller's state, this local one carries only the cancel flag, so cancelar still
    // stops the request.
    ProgressoFtp soCancelar{&cancelado_};
    if (!pr)
        pr = &soCancelar;
    // Set again on every request because preparar's reset clears progress reporting, without which
    // the callback never runs.
    curl_easy_setopt(h_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h_, CURLOPT_XFERINFOFUNCTION, progredir);
    curl_easy_setopt(h_, CURLOPT_XFERINFODATA, pr);
    const CURLcode r = curl_easy_perform(h_);
    if (r != CURLE_OK)
        throw Erro(QStringLiteral("%1 (%2:%3): %4")
                       .arg(oQue, host)
                       .arg(porta)
                       .arg(QString::fromUtf8(*erro_ ? erro_ : curl_easy_strerror(r))));
}

void ClienteFtp::conectar()
{
    conectado_ = false;
    preparar(QString());
    // Log in and stop: no listing, no transfer.
    curl_easy_setopt(h_, CURLOPT_NOBODY, 1L);
    executar(QStringLiteral("Falha ao conectar ao servidor de FTP"));
    // Reached only after a successful login, since executar throws first on failure.
    conectado_ = true;
}

void ClienteFtp::desconectar()
{
    if (h_)
        curl_easy_cleanup(h_);  // sends QUIT on the open connection
    h_ = nullptr;
    conectado_ = false;
}

qint64 ClienteFtp::tamanho(const QString& remoto)
{
    preparar(remoto);
    curl_easy_setopt(h_, CURLOPT_NOBODY, 1L);
    executar(QStringLiteral("Falha ao obter o tamanho de %1").arg(remoto));
    curl_off_t t = -1;
    curl_easy_getinfo(h_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &t);
    // -1 stays when the server gave no size, which becomes an error rather than a size of zero.
    if (t < 0)
        throw Erro(QStringLiteral("O servidor de FTP não informou o tamanho de %1").arg(remoto));
    return qint64(t);
}

void ClienteFtp::baixar(const QString& remoto, const QString& local, const std::function<void(qint64)>& trabalho)
{
    preparar(remoto);
    QFile f(local);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(local, f.errorString()));
    // Append plus a resume from the existing size continues a partial download: a 4000-byte local
    // file asks for bytes from 4000 on, and progress counts from 4000.
    ProgressoFtp pr{&cancelado_, &trabalho, f.size()};
    curl_easy_setopt(h_, CURLOPT_RESUME_FROM_LARGE, curl_off_t(pr.inicio));
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, gravarArquivo);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &f);
    executar(QStringLiteral("Falha ao baixar %1").arg(remoto), &pr);
    if (!f.flush())
        throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(local, f.errorString()));
}

QByteArray ClienteFtp::baixarPequeno(const QString& remoto, qint64 limite)
{
    preparar(remoto);
    Memoria m{{}, limite};
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, gravarMemoria);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &m);
    executar(QStringLiteral("Falha ao baixar %1").arg(remoto));
    return m.dados;
}
