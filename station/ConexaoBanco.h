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
    // An empty password means the station's default password (senhaPadrao).
    QString servidor;
    int porta;
    QString banco;
    QString usuario;
    QString senha;

    // Connecting a connected connection does nothing. Raises Erro when it fails.
    void conectar();
    void desconectar();
    bool conectado() const;
    bool sqlite() const;  // the embedded database: of the open session, else of the setting

    // The SOCI session; only while connected, under the database lock. Raises Erro
    // when not connected.
    soci::session& sessao();
    // The statement text as the connected backend needs it (SQLite lacks table hints and TOP).
    QString traduzir(const QString& sql) const;
    // The SQLite translation on its own.
    static QString traduzirParaSqlite(const QString& sql);
    // The ODBC connection string for the SQL Server settings (password included:
    // never log it).
    QString cadeiaOdbc() const;
    // The SQLite file the server setting names, resolved against the station folder.
    QString arquivoSqlite() const;

    // Config.ini "CONEXAO": the ODBC driver name ("DRIVER_ODBC", plain) and the
    // default password ("SENHA_PADRAO", enciphered with Crypt). Read at each use.
    static QString driverOdbc();
    static QString senhaPadrao();

private:
    std::unique_ptr<soci::session> sessao_;
    bool sqlite_ = false;  // backend of the open session
};
