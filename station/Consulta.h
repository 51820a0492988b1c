#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class ConexaoBanco;
namespace soci { class row; class statement; }

// A named query of the data module on the station connection. The pattern of every
// use: fechar, definir o texto (run-time queries), set the parameters, then abrir and
// read the first row's fields, or executar. The caller holds the database lock
// (Tdm::travar) around the whole sequence. Statement texts are SQL Server's; the
// connection rewrites what SQLite lacks.
class Consulta {
public:
    Consulta(ConexaoBanco& conexao, QString nome, QString sql = {});
    ~Consulta();

    const QString& nome() const { return nome_; }
    const QString& sql() const { return sql_; }
    void definirSql(const QString& sql);
    // A text as an SQL string literal (single quotes, inner quotes doubled).
    static QString literal(const QString& texto);

    // Parameters by name (":NOME" in the text); a parameter keeps its value until set again.
    void texto(const QString& parametro, const QString& valor);
    void real(const QString& parametro, double valor);
    void inteiro(const QString& parametro, qint64 valor);
    void dataHora(const QString& parametro, const QDateTime& valor);
    void nulo(const QString& parametro);

    void fechar();
    // Runs the select and keeps its first row. Raises Erro on a database error.
    void abrir();
    // Runs a statement that returns no rows. Raises Erro on a database error.
    void executar();
    // Runs the select and gives its first 'maximo' rows (upper-case column -> value),
    // keeping none. Raises Erro on a database error.
    QList<QVariantMap> linhas(int maximo);

    bool aberta() const { return aberta_; }
    // Statements this query ran (executar), so a reader can tell the table may have changed.
    quint64 execucoes() const { return execucoes_; }
    bool vazia() const;  // no row (or not open)

    // Fields of the first row by column name, regardless of case: 0 or empty when
    // there is no row or the value is NULL.
    double campoReal(const QString& coluna) const;
    qint64 campoInteiro(const QString& coluna) const;
    QString campoTexto(const QString& coluna) const;
    QDateTime campoDataHora(const QString& coluna) const;

private:
    QVariant campo(const QString& coluna) const;
    // Runs the kept statement of the text with the current parameters.
    void rodar(bool selecao, const std::function<void(soci::statement&, soci::row&)>& executar);

    ConexaoBanco& conexao_;
    QString nome_;
    QString sql_;
    std::map<QString, QVariant> parametros_;   // a null QVariant binds NULL
    std::optional<std::map<QString, QVariant>> linha_;  // upper-case column -> value
    bool aberta_ = false;
    quint64 execucoes_ = 0;
    // The text as last prepared for the backend, and its parameter names.
    QString sqlPreparado_;
    bool sqlite_ = false;
    QString sqlTraduzido_;
    QStringList nomes_;
};
