#pragma once
#include <QString>

#include <memory>

namespace soci { class session; class statement; }

// The station connection Conexao: SQL Server over ODBC, or the embedded SQLite
// database when the server reads "sqlite:<file>" (file relative to the station folder).
class ConexaoBanco {
public:
    ConexaoBanco();
    ~ConexaoBanco();

    // Settings; the connection check replaces them from Config.ini before connecting.
    // An empty password means the station's default password (Ajustes::senhaPadrao).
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
    // Readies a statement of this session after its alloc(): the query time-out.
    void prepararComando(soci::statement& st) const;
    // The statement text as the connected backend needs it (SQLite lacks table hints and TOP).
    QString traduzir(const QString& sql) const;
    // The SQLite translation on its own.
    static QString traduzirParaSqlite(const QString& sql);
    // The SQLite file the server setting names, resolved against the station folder.
    QString arquivoSqlite() const;

    // Config.ini "CONEXAO", read at each connection: the ODBC driver name ("DRIVER_ODBC",
    // plain), the default password ("SENHA_PADRAO", enciphered with Crypt) and the login
    // and query time-outs in seconds ("TEMPO_LOGIN", "TEMPO_CONSULTA"; 0 waits forever).
    struct Ajustes {
        QString driver;
        QString senhaPadrao;
        int tempoLogin = 5;
        int tempoConsulta = 30;
        static Ajustes ler();
    };
    // The ODBC connection text for the SQL Server settings (password included: never
    // log it). The port goes where the driver takes it: "SERVER=host,port" for the
    // Microsoft SQL Server drivers, PORT for the others (FreeTDS); port 0 leaves it to
    // the server name (an instance). FreeTDS also gets its own login time-out, which
    // only holds with a fixed protocol version.
    QString cadeiaOdbc(const Ajustes& ajustes) const;

private:
    std::unique_ptr<soci::session> sessao_;
    int tempoConsulta_ = 0;  // of the open session
    bool sqlite_ = false;  // backend of the open session
};
