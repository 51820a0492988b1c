#include "station/ConexaoBanco.h"

#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <soci/odbc/soci-odbc.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

namespace {

const QString prefixoSqlite = QStringLiteral("sqlite:");

bool nomeiaSqlite(const QString& servidor)
{
    return servidor.trimmed().startsWith(prefixoSqlite, Qt::CaseInsensitive);
}

// An ODBC attribute value; in braces only where ';', '=', braces or outer blanks would
// change what it says (some drivers, SQLite's among them, do not unwrap braces).
QString valorOdbc(const QString& valor)
{
    static const QRegularExpression especial(QStringLiteral("[;={}]|^\\s|\\s$"));
    if (!valor.contains(especial))
        return valor;
    QString v = valor;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

enum class TipoDriver { SqlServer, FreeTds, Outro };

// The Microsoft drivers: "SQL Server", "SQL Native Client", "SQL Server Native Client
// 11.0", "ODBC Driver 18 for SQL Server".
TipoDriver tipoDriver(const QString& driver)
{
    if (driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive))
        return TipoDriver::FreeTds;
    if (driver.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)
        || driver.contains(QLatin1String("Native Client"), Qt::CaseInsensitive))
        return TipoDriver::SqlServer;
    return TipoDriver::Outro;
}

// WAL: a reader (the management software, sqlite3) never makes a write fail and the
// service never blocks a reader. Durability stays as it was (synchronous untouched). A
// database that cannot switch now (another program holds it) keeps its mode until the
// next connection.
void usarWal(soci::session& s)
{
    try {
        std::string modo;
        s << "PRAGMA journal_mode=WAL", soci::into(modo);
    } catch (const soci::soci_error&) {
    }
}

}

ConexaoBanco::ConexaoBanco()
    : servidor(QStringLiteral("127.0.0.1\\SQL2014")), porta(1433), banco(QStringLiteral("BRIMO")),
      usuario(QStringLiteral("sa"))
{
}

ConexaoBanco::~ConexaoBanco() = default;

ConexaoBanco::Ajustes ConexaoBanco::Ajustes::ler()
{
#ifdef Q_OS_WIN
    const QString driverPadrao = QStringLiteral("SQL Server");
#else
    const QString driverPadrao = QStringLiteral("FreeTDS");
#endif
    const QString secao = QStringLiteral("CONEXAO");
    const ArquivoIni ini(PastaPosto::arquivo(QStringLiteral("Config.ini")));
    Ajustes a;
    a.driver = ini.lerTexto(secao, QStringLiteral("DRIVER_ODBC"), driverPadrao);
    if (a.driver.isEmpty())
        a.driver = driverPadrao;
    a.senhaPadrao = Cifra::Crypt(QStringLiteral("D"), ini.lerTexto(secao, QStringLiteral("SENHA_PADRAO")));
    a.tempoLogin = std::max(0, ini.lerInteiro(secao, QStringLiteral("TEMPO_LOGIN"), a.tempoLogin));
    a.tempoConsulta = std::max(0, ini.lerInteiro(secao, QStringLiteral("TEMPO_CONSULTA"), a.tempoConsulta));
    return a;
}

QString ConexaoBanco::arquivoSqlite() const
{
    return QDir(PastaPosto::caminho()).absoluteFilePath(servidor.trimmed().mid(prefixoSqlite.size()).trimmed());
}

void ConexaoBanco::conectar()
{
    if (conectado())
        return;
    try {
        if (nomeiaSqlite(servidor)) {
            const QString arquivo = arquivoSqlite();
            // An existing file only: a wrong path must not leave an empty database behind.
            if (!QFileInfo::exists(arquivo))
                throw Erro(QStringLiteral("Banco de dados SQLite não encontrado: %1").arg(arquivo));
            QString caminho = arquivo;
            caminho.replace(QLatin1Char('"'), QLatin1String("\"\""));
            // A writer holding the lock briefly is waited for, up to the busy time-out.
            soci::connection_parameters p(soci::sqlite3,
                                          QStringLiteral("db=\"%1\" timeout=5").arg(caminho).toStdString());
            sessao_ = std::make_unique<soci::session>(p);
            sqlite_ = true;
            tempoConsulta_ = 0;
            usarWal(*sessao_);
        } else {
            const Ajustes ajustes = Ajustes::ler();
            soci::connection_parameters p(soci::odbc, cadeiaOdbc(ajustes).toStdString());
            p.set_option(soci::odbc_option_driver_complete, "0");  // SQL_DRIVER_NOPROMPT
            sessao_ = std::make_unique<soci::session>(p);
            sqlite_ = false;
            tempoConsulta_ = ajustes.tempoConsulta;
        }
        ++sessoes_;
    } catch (const soci::soci_error& e) {
        sessao_.reset();
        throw Erro(QString::fromUtf8(e.get_error_message().c_str()));
    }
}

void ConexaoBanco::desconectar()
{
    preparados_.clear();
    ordemPreparados_.clear();
    sessao_.reset();
}

ConexaoBanco::Preparado* ConexaoBanco::preparado(const std::string& chave)
{
    const auto it = preparados_.find(chave);
    return it == preparados_.end() ? nullptr : it->second.get();
}

ConexaoBanco::Preparado& ConexaoBanco::guardarPreparado(const std::string& chave, std::unique_ptr<Preparado> p)
{
    descartarPreparado(chave);
    while (preparados_.size() >= MaximoPreparados) {
        preparados_.erase(ordemPreparados_.front());
        ordemPreparados_.pop_front();
    }
    ordemPreparados_.push_back(chave);
    return *(preparados_[chave] = std::move(p));
}

void ConexaoBanco::descartarPreparado(const std::string& chave)
{
    if (preparados_.erase(chave))
        std::erase(ordemPreparados_, chave);
}

ConexaoBanco::Transacao::Transacao(ConexaoBanco& conexao)
{
    try {
        t_ = std::make_unique<soci::transaction>(conexao.sessao());
    } catch (const soci::soci_error& e) {
        conexao.anotarFalha();
        throw Erro(QString::fromUtf8(e.get_error_message().c_str()));
    }
}

ConexaoBanco::Transacao::~Transacao()
{
    try {
        t_.reset();   // rolls back when not confirmed
    } catch (const std::exception&) {
    }
}

void ConexaoBanco::Transacao::confirmar()
{
    try {
        t_->commit();
    } catch (const soci::soci_error& e) {
        throw Erro(QString::fromUtf8(e.get_error_message().c_str()));
    }
}

bool ConexaoBanco::conectado() const
{
    return sessao_ != nullptr;
}

bool ConexaoBanco::sqlite() const
{
    return sessao_ ? sqlite_ : nomeiaSqlite(servidor);
}

soci::session& ConexaoBanco::sessao()
{
    if (!sessao_)
        throw Erro(QStringLiteral("Conexão com o banco de dados não está aberta"));
    return *sessao_;
}

void ConexaoBanco::prepararComando(soci::statement& st) const
{
    if (sqlite_)
        return;
    // The ODBC backend. Set also when 0 (no limit), over any limit of the driver's own
    // (FreeTDS's "Timeout"). A driver without query time-outs refuses the attribute;
    // its statements then wait as before.
    auto* b = static_cast<soci::odbc_statement_backend*>(st.get_backend());
    SQLSetStmtAttr(b->hstmt_, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(tempoConsulta_)), 0);
}

void ConexaoBanco::liberarCursor(soci::statement& st) const
{
    if (sqlite_) {
        sqlite_api::sqlite3_reset(static_cast<soci::sqlite3_statement_backend*>(st.get_backend())->stmt_);
        return;
    }
    SQLFreeStmt(static_cast<soci::odbc_statement_backend*>(st.get_backend())->hstmt_, SQL_CLOSE);
}

QString ConexaoBanco::traduzir(const QString& sql) const
{
    return sqlite() ? traduzirParaSqlite(sql) : sql;
}

QString ConexaoBanco::traduzirParaSqlite(const QString& sql)
{
    static const QRegularExpression dica(QStringLiteral("\\s*\\bwith\\s*\\(\\s*nolock\\s*\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression top(
        QStringLiteral("^(\\s*select\\s+)top\\s+(\\d+)\\s+(.*?)[\\s;]*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString s = sql;
    s.replace(dica, QString());
    const auto m = top.match(s);
    if (m.hasMatch())
        s = m.captured(1) + m.captured(3) + QStringLiteral(" limit ") + m.captured(2);
    return s;
}

QString ConexaoBanco::cadeiaOdbc(const Ajustes& ajustes) const
{
    QString servidorPorta = servidor;
    QString extras;
    switch (tipoDriver(ajustes.driver)) {
    case TipoDriver::SqlServer:
        if (porta > 0)
            servidorPorta += QLatin1Char(',') + QString::number(porta);
        break;
    case TipoDriver::FreeTds:
        if (porta > 0)
            extras += QStringLiteral("PORT=%1;").arg(porta);
        // Without a fixed protocol version FreeTDS retries an unanswered login with
        // another one and then waits for ever, whatever the time-outs say.
        extras += QStringLiteral("TDS_Version=7.4;");
        if (ajustes.tempoLogin > 0)
            extras += QStringLiteral("Timeout=%1;").arg(ajustes.tempoLogin);
        break;
    case TipoDriver::Outro:
        if (porta > 0)
            extras += QStringLiteral("PORT=%1;").arg(porta);
        break;
    }
    const QString s = senha.isEmpty() ? ajustes.senhaPadrao : senha;
    return QStringLiteral("DRIVER=%1;SERVER=%2;%3DATABASE=%4;UID=%5;PWD=%6;")
        .arg(valorOdbc(ajustes.driver), valorOdbc(servidorPorta), extras, valorOdbc(banco), valorOdbc(usuario),
             valorOdbc(s));
}
