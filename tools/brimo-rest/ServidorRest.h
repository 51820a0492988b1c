#pragma once
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QThreadPool>

#include <memory>
#include <optional>

class BancoLeitura;
class GuardaConexoes;
class QHttpServerResponder;
class QJsonObject;

// The project's REST server, on Qt HTTP Server. A connection carries one request at a
// time and is kept after a good answer (HTTP keep-alive) within GuardaConexoes's bounds;
// any other answer closes it.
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
// select runs; at most 'filaConsultas' wait, more are answered 503. Connections, their
// time and the request size are bounded by GuardaConexoes.
class ServidorRest : public QAbstractHttpServer {
    Q_OBJECT
public:
    ServidorRest(BancoLeitura& banco, const QString& usuario, const QString& senha,
                 const QString& pooler, int maximoConexoes, int prazoConexaoMs, QObject* parent = nullptr);
    ~ServidorRest() override;

    bool escutar(const QHostAddress& endereco, quint16 porta);
    QString erroEscuta() const;
    quint16 porta() const;

    static constexpr qsizetype limiteCorpo = 1 << 20;
    static constexpr qsizetype limiteCabecalho = 16 << 10;
    static constexpr int filaConsultas = 8;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Resposta {
        int status;
        QByteArray corpo;
    };

    // The answer, or nothing when a select was handed to the worker (it answers later).
    std::optional<Resposta> atender(const QHttpServerRequest& r, QTcpSocket* s, bool gzip);
    void consultar(QTcpSocket* s, const QHttpServerRequest& r, const QString& sql, const QJsonObject& parametros,
                   bool gzip);
    bool autenticado(const QByteArray& autorizacao) const;
    // 'corpo' is r.corpo as sent (gzip-packed when 'gzip').
    static void enviar(QHttpServerResponder& responder, const Resposta& r, const QByteArray& corpo, bool gzip);

    BancoLeitura& banco_;
    QByteArray credencial_;  // SHA-256 of "usuario:senha"
    QString pooler_;
    int consultando_ = 0;  // selects running or waiting for the worker
    GuardaConexoes* guarda_;
    QThreadPool consultas_;
};
