#pragma once
#include <QString>

#include <memory>

namespace soci { class session; }

// The station connection Conexao: SQL Server over ODBC, or the embedded SQLite
// database when the server reads "sqlite:<file>" (file relative to the station folder).
class ConexaoBanco {
public:
    ConexaoBanco();
    ~ConexaoBanco();

    // Settings; the connection check replaces them from Config.ini before connecting.
    QString servidor;
    int porta;
    QString banco;
    QString usuario;
    QString senha;

    // Connecting a connected connection does nothing. Raises Erro when it fails.
    void conectar();
    void desconectar();
    bool conectado() const;
    bool sqlite() const;  // the embedded database is selected

    // The SOCI session; only while connected, under the database lock.
    soci::session& sessao();
    // The statement text as the connected backend needs it (SQLite lacks table hints and TOP).
    QString traduzir(const QString& sql) const;
    // The ODBC connection string for the SQL Server settings.
    QString cadeiaOdbc() const;

private:
    std::unique_ptr<soci::session> sessao_;
};
