#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// Rows of a select run on the REST server; fields are read by column name.
class ResultadoRest {
public:
    ResultadoRest() = default;
    ResultadoRest(QStringList colunas, QList<QVariantList> linhas);

    const QStringList& colunas() const { return colunas_; }
    qsizetype quantidade() const { return linhas_.size(); }
    bool vazio() const { return linhas_.isEmpty(); }
    // A field of row 'linha' by column name, regardless of case: a null QVariant for a
    // NULL value or a row that does not exist; Erro for a column the select lacks.
    QVariant valor(qsizetype linha, const QString& coluna) const;

private:
    QStringList colunas_;
    QList<QVariantList> linhas_;
};

// The REST client of the connection check and of the version check (RESTDataBase).
// Protocol (the server is tools/brimo-rest): HTTP POST of UTF-8 JSON with Basic
// authentication to http://servidor:porta/<pooler>/eco and /<pooler>/selecionar;
// answers are JSON, gzip when the server chooses. A servidor written as
// "https://host" is reached over TLS with the certificate checked.
// One connection is kept from one request to the next while the server keeps it
// open; a request that fails drops it, so the next one connects anew.
class ClienteRest {
public:
    ClienteRest();
    ClienteRest(ClienteRest&&) noexcept;
    ClienteRest& operator=(ClienteRest&&) noexcept;
    ~ClienteRest();

    QString servidor;
    int porta = 0;
    QString usuario;
    QString senha;
    QString pooler = QStringLiteral("TDmPrincipal.RESTDWPoolerDB1");
    int tempoConexaoMs = 3000;
    int tempoRequisicaoMs = 10000;

    // One echo request; active only when the server answered it correctly. A server
    // that refuses the credentials, is not there, times out or answers something else
    // leaves the client inactive (ultimaFalha says why). Raises Erro only for settings
    // that cannot make a request (empty or malformed server, port out of range).
    void ativar();
    void desativar() { ativo_ = false; }
    bool ativo() const { return ativo_; }
    QString ultimaFalha() const { return ultimaFalha_; }

    // Runs a select with named parameters (":NOME" in the text, "NOME" in the map;
    // values: null, bool, integers, reals, text; dates as text) on the server.
    // Raises Erro with the reason on any failure.
    ResultadoRest selecionar(const QString& sql, const QVariantMap& parametros = {});

private:
    QJsonObject requisitar(const QString& recurso, const QJsonObject& corpo);
    QString url(const QString& recurso) const;

    struct Sessao;   // the curl handle and the connection it keeps
    std::unique_ptr<Sessao> sessao_;
    bool ativo_ = false;
    QString ultimaFalha_;
};
