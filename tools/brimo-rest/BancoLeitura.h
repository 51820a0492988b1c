#pragma once
#include <QJsonObject>
#include <QString>

#include <memory>

class FormatoLimitado;

struct sqlite3;

// The server's database, opened read-only, answering one SELECT at a time.
class BancoLeitura {
public:
    // What one SELECT may cost: its time (running and building the answer), its rows
    // and the bytes of its values. A query beyond them gets an error, not an answer.
    struct Limites {
        int ms = 10000;
        qint64 linhas = 10000;
        qint64 bytes = 4 << 20;
    };

    // Raises std::runtime_error when the file cannot be opened.
    BancoLeitura(const QString& arquivo, const Limites& limites);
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

    const Limites& limites() const { return limites_; }

private:
    sqlite3* db_ = nullptr;
    Limites limites_;
    std::unique_ptr<FormatoLimitado> formato_;
};
