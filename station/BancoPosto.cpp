/*
 * Builds the embedded station database from SQL scripts compiled into the Qt resources under
 * :/station/sqlite/. criarBancoPosto registers those resources, deletes any old file and its -wal
 * and -shm companions, and opens a fresh SQLite file through BancoSqlite. It then runs the schema
 * script, and the demonstration script when asked, as one batch. Every failure is raised as Erro.
 */
#include "station/BancoPosto.h"

#include "base/Erro.h"

#include <QFile>

#include <sqlite3.h>

namespace {

QString script(const QString& nome)
{
    QFile f(QStringLiteral(":/station/sqlite/") + nome);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Script do banco não encontrado: %1").arg(nome));
    return QString::fromUtf8(f.readAll());
}

class BancoSqlite {
public:
    explicit BancoSqlite(const QString& arquivo)
    {
        if (sqlite3_open_v2(arquivo.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            throw Erro(QStringLiteral("Não foi possível criar o banco %1: %2")
                           .arg(arquivo, QString::fromUtf8(sqlite3_errmsg(db_))));
    }
    ~BancoSqlite() { sqlite3_close(db_); }

    void executar(const QString& sql)
    {
        char* erro = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &erro) != SQLITE_OK) {
            // sqlite3_exec can fail without setting a message, hence the fallback; the text is
            // copied before sqlite3_free releases it.
            const QString msg = QString::fromUtf8(erro ? erro : "erro desconhecido");
            sqlite3_free(erro);
            throw Erro(QStringLiteral("Erro ao criar o banco: %1").arg(msg));
        }
    }

private:
    sqlite3* db_ = nullptr;
};

}

static void iniciarRecursos()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this global-scope helper.
    Q_INIT_RESOURCE(station);
}

void criarBancoPosto(const QString& arquivoSqlite, bool comDemonstracao)
{
    iniciarRecursos();
    // A write-ahead log left beside an old file would be applied to the new one.
    for (const QString& f : {arquivoSqlite, arquivoSqlite + QStringLiteral("-wal"), arquivoSqlite + QStringLiteral("-shm")})
        if (QFile::exists(f) && !QFile::remove(f))
            throw Erro(QStringLiteral("Não foi possível substituir o banco %1").arg(arquivoSqlite));
    BancoSqlite db(arquivoSqlite);
    // The scripts run between BEGIN and COMMIT. A failing statement throws before COMMIT, and
    // closing the connection in ~BancoSqlite then rolls back the open transaction, so no partly
    // built schema is committed.
    db.executar(QStringLiteral("BEGIN;\n") + script(QStringLiteral("esquema.sql"))
                + (comDemonstracao ? script(QStringLiteral("demonstracao.sql")) : QString())
                + QStringLiteral("\nCOMMIT;"));
}
