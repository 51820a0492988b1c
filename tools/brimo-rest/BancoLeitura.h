#pragma once
#include <QJsonObject>
#include <QString>

struct sqlite3;

// The server's database, opened read-only, answering one SELECT at a time.
class BancoLeitura {
public:
    // Raises std::runtime_error when the file cannot be opened.
    explicit BancoLeitura(const QString& arquivo);
    ~BancoLeitura();
    BancoLeitura(const BancoLeitura&) = delete;
    BancoLeitura& operator=(const BancoLeitura&) = delete;

    struct Resposta {
        int status;         // HTTP status
        QJsonObject corpo;  // {"colunas", "linhas"} or {"erro"}
    };
    // Runs 'sql' (one SELECT or WITH ... SELECT, nothing after it) with the named
    // parameters of 'parametros' (":NOME" in the text, "NOME" in the object).
    Resposta selecionar(const QString& sql, const QJsonObject& parametros);

    // Longest a statement may run; the server serves one request at a time.
    static constexpr int limiteMs = 10000;

private:
    sqlite3* db_ = nullptr;
};
