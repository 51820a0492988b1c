#pragma once
#include <QString>

#include <QtGlobal>

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace soci { class session; class statement; class transaction; }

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
    // Ends what an execution of a kept statement left open (the cursor, SQLite's read
    // snapshot), so it holds nothing between uses.
    void liberarCursor(soci::statement& st) const;

    // Grows with every session opened: what is known about the database (what a table
    // was last written with) holds for one session.
    quint64 sessaoAtual() const { return sessoes_; }
    // Database errors the queries of this connection met so far.
    quint64 falhas() const { return falhas_; }
    void anotarFalha() { ++falhas_; }

    // A statement kept prepared for the open session, by its text and parameter types
    // (Consulta knows what it holds). Dropped with the session; at most
    // MaximoPreparados are kept, the oldest goes first.
    struct Preparado {
        virtual ~Preparado() = default;
    };
    static constexpr std::size_t MaximoPreparados = 32;
    Preparado* preparado(const std::string& chave);
    Preparado& guardarPreparado(const std::string& chave, std::unique_ptr<Preparado> p);
    void descartarPreparado(const std::string& chave);

    // One transaction of the open session: rolled back unless confirmed.
    class Transacao {
    public:
        explicit Transacao(ConexaoBanco& conexao);
        ~Transacao();
        void confirmar();

    private:
        std::unique_ptr<soci::transaction> t_;
    };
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
    // After the session: they go before it does.
    std::map<std::string, std::unique_ptr<Preparado>> preparados_;
    std::deque<std::string> ordemPreparados_;   // oldest first
    int tempoConsulta_ = 0;  // of the open session
    bool sqlite_ = false;  // backend of the open session
    quint64 sessoes_ = 0;
    quint64 falhas_ = 0;
};
