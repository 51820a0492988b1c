#pragma once
#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QThreadPool>

#include <optional>
#include <unordered_map>

class BancoLeitura;
class QTcpSocket;

// The project's REST server: HTTP/1.1, one request per connection (Connection: close).
//
//   POST /<pooler>/eco         {"eco": "texto"}  ->  200 {"eco": "texto", "servidor": "brimo-rest"}
//   POST /<pooler>/selecionar  {"sql": "select ... where A = :A", "parametros": {"A": 1}}
//                              ->  200 {"colunas": ["A", ...], "linhas": [[1, ...], ...]}
//
// Every request needs Basic authentication (401 with WWW-Authenticate otherwise).
// Bodies are UTF-8 JSON, plain or gzip (Content-Encoding: gzip), at most 1 MiB either
// way; the answer is gzip when the request's Accept-Encoding allows it. Values travel
// as JSON null, numbers, strings and booleans; a BLOB column comes as {"blob": base64}.
// Every failure answers {"erro": "mensagem"} with 400, 401, 403, 404, 405, 411, 413,
// 415, 500 or 503.
//
// Selects run one at a time on a worker of their own, so the echo is answered while a
// select runs; at most 'filaConsultas' wait, more are answered 503. At most
// 'maximoConexoes' connections are open: at the cap the one waiting longest for its
// request to arrive is closed to make room.
class ServidorRest : public QObject {
    Q_OBJECT
public:
    ServidorRest(BancoLeitura& banco, const QString& usuario, const QString& senha,
                 const QString& pooler, int maximoConexoes, QObject* parent = nullptr);
    ~ServidorRest() override;

    bool escutar(const QHostAddress& endereco, quint16 porta);
    QString erroEscuta() const { return servidor_.errorString(); }
    quint16 porta() const { return servidor_.serverPort(); }

    static constexpr qsizetype limiteCorpo = 1 << 20;
    static constexpr qsizetype limiteCabecalho = 16 << 10;
    static constexpr int prazoConexaoMs = 30000;
    static constexpr int filaConsultas = 8;

    struct Requisicao;

private:
    struct Resposta {
        int status;
        QByteArray corpo;
    };

    void aceitar();
    bool abrirEspaco();
    void ler(QTcpSocket* s);
    // The answer, or nothing when a select was handed to the worker (it answers later).
    std::optional<Resposta> atender(QTcpSocket* s, const Requisicao& r, bool gzip);
    void consultar(QTcpSocket* s, const QString& sql, const QJsonObject& parametros, bool gzip);
    bool autenticado(const QByteArray& autorizacao) const;
    void responder(QTcpSocket* s, const Resposta& r, bool gzip);
    // 'corpo' is r.corpo as sent (gzip-packed when 'gzip').
    void enviar(QTcpSocket* s, const Resposta& r, const QByteArray& corpo, bool gzip);

    BancoLeitura& banco_;
    QByteArray credencial_;  // SHA-256 of "usuario:senha"
    QString pooler_;
    int maximoConexoes_;
    int abertas_ = 0;      // accepted sockets not yet gone
    int consultando_ = 0;  // selects running or waiting for the worker
    quint64 ultima_ = 0;
    QTcpServer servidor_;
    struct Chegando {
        quint64 ordem;  // accept order: the lowest has waited longest
        QByteArray buffer;
    };
    std::unordered_map<QTcpSocket*, Chegando> buffers_;  // connections whose request is still arriving
    QThreadPool consultas_;
};
