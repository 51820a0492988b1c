#include "station/AbastecimentosPendentes.h"

#include "base/Erro.h"
#include "base/PastaPosto.h"

#include <QDir>

#include <sqlite3.h>

namespace {

// One prepared statement, finalized on every path.
class Comando {
public:
    Comando(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
            st_ = nullptr;
    }
    ~Comando() { sqlite3_finalize(st_); }
    sqlite3_stmt* operator*() const { return st_; }
    explicit operator bool() const { return st_ != nullptr; }

private:
    sqlite3_stmt* st_ = nullptr;
};

}  // namespace

AbastecimentosPendentes::AbastecimentosPendentes(QString arquivo) : arquivo_(std::move(arquivo)) {}

AbastecimentosPendentes::~AbastecimentosPendentes()
{
    sqlite3_close(db_);
}

QString AbastecimentosPendentes::arquivoPadrao()
{
    return PastaPosto::arquivo(QStringLiteral("AbastecimentosPendentes.db"));
}

void AbastecimentosPendentes::falhar(const QString& acao)
{
    const QString motivo = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("sem memória");
    throw Erro(QStringLiteral("Arquivo de abastecimentos pendentes %1 não pôde %2: %3")
                   .arg(QDir::toNativeSeparators(arquivo_), acao, motivo));
}

void AbastecimentosPendentes::executar(const char* sql)
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        falhar(QStringLiteral("ser aberto"));
}

void AbastecimentosPendentes::abrir()
{
    if (db_)
        return;
    const int r = sqlite3_open_v2(QDir::toNativeSeparators(arquivo_).toUtf8().constData(), &db_,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    try {
        if (r != SQLITE_OK)
            falhar(QStringLiteral("ser aberto"));
        sqlite3_busy_timeout(db_, 2000);
        // The write-ahead log stays open with the file, so a fueling can still be kept
        // when the folder stops taking new files; every commit reaches the disk.
        executar("PRAGMA journal_mode=WAL");
        executar("PRAGMA synchronous=FULL");
        executar("create table if not exists PENDENTES (ID integer primary key autoincrement, "
                 "DADOS blob not null, TEXTO_BRUTO text not null)");
    } catch (const Erro&) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

qint64 AbastecimentosPendentes::guardar(const QByteArray& dados, const QString& textoBruto)
{
    abrir();
    Comando c(db_, "insert into PENDENTES (DADOS, TEXTO_BRUTO) values (?, ?)");
    const QByteArray texto = textoBruto.toUtf8();
    if (!c || sqlite3_bind_blob(*c, 1, dados.constData(), int(dados.size()), SQLITE_TRANSIENT) != SQLITE_OK
        || sqlite3_bind_text(*c, 2, texto.constData(), int(texto.size()), SQLITE_TRANSIENT) != SQLITE_OK
        || sqlite3_step(*c) != SQLITE_DONE)
        falhar(QStringLiteral("guardar o abastecimento"));
    return sqlite3_last_insert_rowid(db_);
}

void AbastecimentosPendentes::atualizar(qint64 id, const QByteArray& dados)
{
    abrir();
    Comando c(db_, "update PENDENTES set DADOS=? where ID=?");
    if (!c || sqlite3_bind_blob(*c, 1, dados.constData(), int(dados.size()), SQLITE_TRANSIENT) != SQLITE_OK
        || sqlite3_bind_int64(*c, 2, id) != SQLITE_OK || sqlite3_step(*c) != SQLITE_DONE)
        falhar(QStringLiteral("atualizar o abastecimento"));
}

void AbastecimentosPendentes::remover(qint64 id)
{
    abrir();
    Comando c(db_, "delete from PENDENTES where ID=?");
    if (!c || sqlite3_bind_int64(*c, 1, id) != SQLITE_OK || sqlite3_step(*c) != SQLITE_DONE)
        falhar(QStringLiteral("remover o abastecimento"));
}

QList<AbastecimentosPendentes::Pendente> AbastecimentosPendentes::pendentes()
{
    abrir();
    Comando c(db_, "select ID, DADOS, TEXTO_BRUTO from PENDENTES order by ID");
    if (!c)
        falhar(QStringLiteral("ser lido"));
    QList<Pendente> r;
    int passo;
    while ((passo = sqlite3_step(*c)) == SQLITE_ROW) {
        Pendente p;
        p.id = sqlite3_column_int64(*c, 0);
        p.dados = QByteArray(static_cast<const char*>(sqlite3_column_blob(*c, 1)), sqlite3_column_bytes(*c, 1));
        p.textoBruto = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(*c, 2)),
                                         sqlite3_column_bytes(*c, 2));
        r.append(p);
    }
    if (passo != SQLITE_DONE)
        falhar(QStringLiteral("ser lido"));
    return r;
}
