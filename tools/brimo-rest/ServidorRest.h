#pragma once
#include <QByteArray>
#include <QObject>
#include <QTcpServer>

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
// 415 or 500.
class ServidorRest : public QObject {
    Q_OBJECT
public:
    ServidorRest(BancoLeitura& banco, const QString& usuario, const QString& senha,
                 const QString& pooler, QObject* parent = nullptr);

    bool escutar(const QHostAddress& endereco, quint16 porta);
    QString erroEscuta() const { return servidor_.errorString(); }
    quint16 porta() const { return servidor_.serverPort(); }

    static constexpr qsizetype limiteCorpo = 1 << 20;
    static constexpr qsizetype limiteCabecalho = 16 << 10;
    static constexpr int prazoConexaoMs = 30000;

    struct Requisicao;

private:
    struct Resposta {
        int status;
        QByteArray corpo;
    };

    void aceitar();
    void ler(QTcpSocket* s);
    Resposta atender(const Requisicao& r);
    bool autenticado(const QByteArray& autorizacao) const;
    void responder(QTcpSocket* s, const Resposta& r, bool gzip);

    BancoLeitura& banco_;
    QByteArray credencial_;  // SHA-256 of "usuario:senha"
    QString pooler_;
    QTcpServer servidor_;
    std::unordered_map<QTcpSocket*, QByteArray> buffers_;
};
