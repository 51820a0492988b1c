#pragma once
#include <QString>

#include <atomic>
#include <functional>

typedef void CURL;
struct ProgressoFtp;

// The FTP client of the update (IdFTP1), over libcurl: passive mode, binary transfers.
// One libcurl handle lives from conectar to desconectar, so the control connection
// the version check opened is reused by the download; libcurl opens it again when the
// server has closed it meanwhile. The password goes to libcurl only, never into a
// URL or a message. One thread at a time uses it; only cancelar may come from another.
class ClienteFtp {
public:
    ClienteFtp();
    ~ClienteFtp();
    ClienteFtp(const ClienteFtp&) = delete;
    ClienteFtp& operator=(const ClienteFtp&) = delete;

    QString host;
    int porta = 21;
    QString usuario;
    QString senha;
    int tempoConexaoMs = 10000;
    // A transfer slower than one byte per second for this long is given up.
    int tempoParadoS = 60;

    // "host" or "host:porta" (the central FTP table's ENDERECO).
    void definirEndereco(const QString& endereco);

    // Connects and logs in. Raises Erro with the reason.
    void conectar();
    void desconectar();
    bool conectado() const { return conectado_; }

    // Size in bytes of a file (path relative to the account's start folder), by SIZE.
    qint64 tamanho(const QString& remoto);
    // Downloads into 'local'; a local file already there is resumed from its size.
    // 'trabalho' receives the bytes of the file held so far. Raises Erro.
    void baixar(const QString& remoto, const QString& local, const std::function<void(qint64)>& trabalho = {});
    // A small file into memory; more than 'limite' bytes is an error. Raises Erro.
    QByteArray baixarPequeno(const QString& remoto, qint64 limite);

    // From any thread: the transfer under way ends within about a second with an Erro,
    // and every later one is refused at once, until retomar.
    void cancelar() { cancelado_ = true; }
    void retomar() { cancelado_ = false; }
    bool cancelado() const { return cancelado_; }

private:
    void preparar(const QString& remoto);
    void executar(const QString& oQue, ProgressoFtp* progresso = nullptr);

    CURL* h_ = nullptr;
    bool conectado_ = false;
    QByteArray url_;
    QByteArray usuario_;
    QByteArray senha_;
    char erro_[256] = {};
    std::atomic<bool> cancelado_{false};
};
