#include "station/ConexaoBanco.h"

#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <soci/odbc/soci-odbc.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

namespace {

const QString prefixoSqlite = QStringLiteral("sqlite:");

bool nomeiaSqlite(const QString& servidor)
{
    return servidor.trimmed().startsWith(prefixoSqlite, Qt::CaseInsensitive);
}

ArquivoIni configIni()
{
    return ArquivoIni(PastaPosto::arquivo(QStringLiteral("Config.ini")));
}

// An ODBC attribute value in braces, so ';' or '=' inside it stays part of the value.
QString entreChaves(const QString& valor)
{
    QString v = valor;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

}

ConexaoBanco::ConexaoBanco()
    : servidor(QStringLiteral("127.0.0.1\\SQL2014")), porta(1433), banco(QStringLiteral("BRIMO")),
      usuario(QStringLiteral("sa"))
{
}

ConexaoBanco::~ConexaoBanco() = default;

QString ConexaoBanco::driverOdbc()
{
#ifdef Q_OS_WIN
    const QString padrao = QStringLiteral("SQL Server");
#else
    const QString padrao = QStringLiteral("FreeTDS");
#endif
    const QString v = configIni().lerTexto(QStringLiteral("CONEXAO"), QStringLiteral("DRIVER_ODBC"), padrao);
    return v.isEmpty() ? padrao : v;
}

QString ConexaoBanco::senhaPadrao()
{
    return Cifra::Crypt(QStringLiteral("D"),
                        configIni().lerTexto(QStringLiteral("CONEXAO"), QStringLiteral("SENHA_PADRAO")));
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
            soci::connection_parameters p(soci::sqlite3,
                                          QStringLiteral("db=\"%1\" timeout=5").arg(caminho).toStdString());
            sessao_ = std::make_unique<soci::session>(p);
            sqlite_ = true;
        } else {
            soci::connection_parameters p(soci::odbc, cadeiaOdbc().toStdString());
            p.set_option(soci::odbc_option_driver_complete, "0");  // SQL_DRIVER_NOPROMPT
            sessao_ = std::make_unique<soci::session>(p);
            sqlite_ = false;
        }
    } catch (const soci::soci_error& e) {
        sessao_.reset();
        throw Erro(QString::fromUtf8(e.get_error_message().c_str()));
    }
}

void ConexaoBanco::desconectar()
{
    sessao_.reset();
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

QString ConexaoBanco::cadeiaOdbc() const
{
    const QString s = senha.isEmpty() ? senhaPadrao() : senha;
    return QStringLiteral("DRIVER=%1;SERVER=%2;PORT=%3;DATABASE=%4;UID=%5;PWD=%6;")
        .arg(entreChaves(driverOdbc()), entreChaves(servidor), QString::number(porta), entreChaves(banco),
             entreChaves(usuario), entreChaves(s));
}
