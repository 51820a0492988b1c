#include "station/AbastecimentosPendentes.h"

#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/PastaPosto.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

namespace {

// One prepared statement with its values bound in order, finalized (or, when the file
// keeps it, reset) on every path.
class Comando {
public:
    // A statement run once (checks, the copy).
    Comando(sqlite3* db, const char* sql) : proprio_(true)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
            st_ = nullptr;
    }
    // One of the file's kept statements ('sql' a literal): prepared at its first use,
    // reset after each.
    Comando(sqlite3* db, std::unordered_map<const char*, sqlite3_stmt*>& preparados, const char* sql)
    {
        sqlite3_stmt*& st = preparados[sql];
        if (!st && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            st = nullptr;
        st_ = st;
        if (!st_)
            preparados.erase(sql);
    }
    ~Comando()
    {
        if (proprio_) {
            sqlite3_finalize(st_);
        } else if (st_) {
            sqlite3_reset(st_);   // ends its read, as finalizing would
            sqlite3_clear_bindings(st_);
        }
    }
    sqlite3_stmt* operator*() const { return st_; }
    explicit operator bool() const { return st_ != nullptr && ok_; }

    Comando& operator<<(const QByteArray& v)
    {
        ok_ = ok_ && st_ && sqlite3_bind_blob(st_, ++n_, v.constData(), int(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Comando& operator<<(const QString& v)
    {
        const QByteArray t = v.toUtf8();
        ok_ = ok_ && st_ && sqlite3_bind_text(st_, ++n_, t.constData(), int(t.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Comando& operator<<(qint64 v)
    {
        ok_ = ok_ && st_ && sqlite3_bind_int64(st_, ++n_, v) == SQLITE_OK;
        return *this;
    }
    bool executar() { return bool(*this) && sqlite3_step(st_) == SQLITE_DONE; }

    QByteArray blob(int c) const
    {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st_, c)), sqlite3_column_bytes(st_, c));
    }
    QString texto(int c) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st_, c)), sqlite3_column_bytes(st_, c));
    }

private:
    const bool proprio_ = false;
    sqlite3_stmt* st_ = nullptr;
    int n_ = 0;
    bool ok_ = true;
};

// Every row of a select, each read by 'linha'; false on a read error.
template <class F>
bool lerLinhas(Comando& c, F linha)
{
    if (!c)
        return false;
    int passo;
    while ((passo = sqlite3_step(*c)) == SQLITE_ROW)
        linha(c);
    return passo == SQLITE_DONE;
}

const char* const Esquema =
    "create table if not exists PENDENTES (ID integer primary key autoincrement, DADOS blob not null, "
    "TEXTO_BRUTO text not null, FORNECEDOR text not null default 'COMPANYTEC', QUARENTENA_ID integer);"
    "create table if not exists QUARENTENA (ID integer primary key autoincrement, FORNECEDOR text not null, "
    "MOTIVO text not null, QUANDO text not null, DADOS blob not null, TEXTO_BRUTO text not null, "
    "VALORES text not null);"
    "create table if not exists GRAVADOS (FORNECEDOR text not null, TEXTO_BRUTO text not null, "
    "QUANDO text not null, SITUACAO text not null default 'GRAVADO', primary key (FORNECEDOR, TEXTO_BRUTO));";

// How every SQLite database file starts.
const QByteArray CabecalhoSqlite("SQLite format 3", 16);

// A reserved place (no vendor yet) has room for any fueling's values and raw text, so
// that filling it takes no new space on the disk.
constexpr int TamanhoReserva = 16384;

QString agora()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

}  // namespace

AbastecimentosPendentes::AbastecimentosPendentes(QString arquivo, Acesso acesso)
    : arquivo_(std::move(arquivo)), acesso_(acesso)
{
}

AbastecimentosPendentes::~AbastecimentosPendentes()
{
    fechar();
}

void AbastecimentosPendentes::fechar()
{
    for (const auto& [sql, st] : preparados_)
        sqlite3_finalize(st);
    preparados_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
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
    if (acesso_ == Acesso::Leitura)
        return abrirParaLeitura();
    const QFileInfo info(arquivo_);
    // Our file always holds its tables: an empty one was emptied by someone else.
    if (info.isFile() && info.size() == 0)
        separarDanificado(QStringLiteral("arquivo vazio"));
    const QString defeito = criar();
    if (!defeito.isEmpty()) {
        // A file that is no database, or a damaged one: kept aside for whoever can save its rows.
        fechar();
        separarDanificado(defeito);
        if (!criar().isEmpty())
            falhar(QStringLiteral("ser criado"));
    }
    vigia_.vigiar(arquivo_, CabecalhoSqlite);
}

void AbastecimentosPendentes::verificar()
{
    if (!db_) {
        abrir();
        return;
    }
    switch (vigia_.estado()) {
    case VigiaArquivo::Estado::Igual:
        return;
    case VigiaArquivo::Estado::Apagado:
        refazer(QStringLiteral("apagado"));
        return;
    case VigiaArquivo::Estado::Substituido:
        refazer(QStringLiteral("substituído por outro arquivo"));
        return;
    case VigiaArquivo::Estado::Alterado:
        refazer(QStringLiteral("truncado ou sobrescrito"));
        return;
    }
}

QString AbastecimentosPendentes::destinoSeparado() const
{
    return arquivo_ + QStringLiteral(".danificado-")
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

void AbastecimentosPendentes::refazer(const QString& como)
{
    // What the open connection still gives (all of it when the file was only unlinked
    // or replaced; what its cache holds when it was damaged in place) goes to a new file.
    const QString novo = arquivo_ + QStringLiteral(".novo");
    QFile::remove(novo);
    bool copiado = false;
    QString erroCopia;
    {
        // Finalized before the close, which a live statement would keep from closing.
        Comando copia(db_, "vacuum into ?");
        copiado = (copia << QDir::toNativeSeparators(novo)).executar();
        if (!copiado)
            erroCopia = QString::fromUtf8(sqlite3_errmsg(db_));
    }
    fechar();
    vigia_.soltar();
    QString separado;
    if (QFileInfo::exists(arquivo_)) {
        separado = destinoSeparado();
        QFile::rename(arquivo_, separado);
    }
    for (const char* sufixo : {"-wal", "-shm"})
        QFile::remove(arquivo_ + QLatin1String(sufixo));
    if (copiado)
        QFile::rename(novo, arquivo_);
    abrir();
    QString linha = QStringLiteral(" - Arquivo de abastecimentos pendentes %1 enquanto o programa rodava").arg(como);
    if (!separado.isEmpty())
        linha += QStringLiteral(": o que estava no lugar foi guardado como ") + QDir::toNativeSeparators(separado);
    linha += copiado ? QStringLiteral("; um arquivo novo foi criado com %1 abastecimento(s) pendente(s) e %2 em quarentena"
                                      " que o programa tinha")
                           .arg(pendentes().size())
                           .arg(quarentena().size())
                     : QStringLiteral("; um arquivo novo foi criado vazio: o que o programa tinha não pôde ser copiado (%1)")
                           .arg(erroCopia);
    LogAutomacao::adicionar(linha);
}

QString AbastecimentosPendentes::criar()
{
    const int r = sqlite3_open_v2(QDir::toNativeSeparators(arquivo_).toUtf8().constData(), &db_,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    QString defeito;
    // False when the file turned out damaged (then 'defeito' says how).
    const auto executar = [this, &defeito](const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        const int e = sqlite3_errcode(db_);
        if (e != SQLITE_NOTADB && e != SQLITE_CORRUPT)
            falhar(QStringLiteral("ser aberto"));
        defeito = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    };
    try {
        if (r != SQLITE_OK)
            falhar(QStringLiteral("ser aberto"));
        sqlite3_busy_timeout(db_, 2000);
        // The write-ahead log stays open with the file, so a fueling can still be kept
        // when the folder stops taking new files; every commit reaches the disk.
        if (!executar("PRAGMA journal_mode=WAL") || !executar("PRAGMA synchronous=FULL") || !executar(Esquema))
            return defeito;
        {
            Comando c(db_, "pragma quick_check");
            if (!c || sqlite3_step(*c) != SQLITE_ROW)
                return QString::fromUtf8(sqlite3_errmsg(db_));
            if (c.texto(0) != QLatin1String("ok"))
                return c.texto(0);
        }
        // Files of an earlier version hold only Companytec fuelings and no vendor column.
        if (!Comando(db_, "select FORNECEDOR from PENDENTES limit 0"))
            executar("alter table PENDENTES add column FORNECEDOR text not null default 'COMPANYTEC'");
        // Nor the quarantine number of a fueling sent back; an older program ignores it.
        if (!Comando(db_, "select QUARENTENA_ID from PENDENTES limit 0"))
            executar("alter table PENDENTES add column QUARENTENA_ID integer");
        // Nor the intent to store; every row an earlier version wrote was stored.
        if (!Comando(db_, "select SITUACAO from GRAVADOS limit 0"))
            executar("alter table GRAVADOS add column SITUACAO text not null default 'GRAVADO'");
        reservarEspaco();
    } catch (const Erro&) {
        fechar();
        throw;
    }
    return {};
}

void AbastecimentosPendentes::abrirParaLeitura()
{
    if (sqlite3_open_v2(QDir::toNativeSeparators(arquivo_).toUtf8().constData(), &db_,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        const auto fechado = qScopeGuard([this] { fechar(); });
        falhar(QStringLiteral("ser lido"));
    }
    sqlite3_busy_timeout(db_, 2000);
}

void AbastecimentosPendentes::separarDanificado(const QString& motivo)
{
    const QString destino = destinoSeparado();
    if (!QFile::rename(arquivo_, destino))
        throw Erro(QStringLiteral("Arquivo de abastecimentos pendentes %1 danificado (%2) não pôde ser separado")
                       .arg(QDir::toNativeSeparators(arquivo_), motivo));
    for (const char* sufixo : {"-wal", "-shm"})
        QFile::rename(arquivo_ + QLatin1String(sufixo), destino + QLatin1String(sufixo));
    LogAutomacao::adicionar(QStringLiteral(" - Arquivo de abastecimentos pendentes danificado (%1): guardado como %2;"
                                           " um arquivo novo foi criado")
                                .arg(motivo, QDir::toNativeSeparators(destino)));
}

void AbastecimentosPendentes::gravarNoArquivo()
{
    // The rows go from the write-ahead log into the main file, so losing or damaging
    // the log file after a kill loses nothing. A reader holding the log back only
    // delays this: the change is already durable in the log.
    int noLog = 0;
    int copiados = 0;
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, &noLog, &copiados);
    logCopiado_ = noLog == copiados;
}

void AbastecimentosPendentes::reservarEspaco()
{
    // Room on the disk for the place of a fueling and for its filling, taken at the
    // start: free pages in the main file and a log file long enough, which SQLite
    // reuses and never shrinks while the file is open.
    executar("create table if not exists ESPACO (X blob)");
    executar("insert into ESPACO values (zeroblob(262144))");
    executar("delete from ESPACO");
    gravarNoArquivo();
}

template <class F>
void AbastecimentosPendentes::emTransacao(const QString& acao, F passos)
{
    abrir();
    executar("begin immediate");
    try {
        passos();
        if (sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
            falhar(acao);
    } catch (const Erro&) {
        sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
    gravarNoArquivo();
}

qint64 AbastecimentosPendentes::guardar(const QString& fornecedor, const QByteArray& dados, const QString& textoBruto)
{
    abrir();
    Comando c(db_, preparados_, "insert into PENDENTES (DADOS, TEXTO_BRUTO, FORNECEDOR) values (?, ?, ?)");
    if (!(c << dados << textoBruto << fornecedor).executar())
        falhar(QStringLiteral("guardar o abastecimento"));
    const qint64 id = sqlite3_last_insert_rowid(db_);
    gravarNoArquivo();
    return id;
}

qint64 AbastecimentosPendentes::reservar()
{
    abrir();
    qint64 id = 0;
    {
        Comando c(db_, preparados_, "select ID from PENDENTES where FORNECEDOR = '' order by ID limit 1");
        if (!lerLinhas(c, [&id](const Comando& l) { id = sqlite3_column_int64(*l, 0); }))
            falhar(QStringLiteral("ser lido"));
    }
    // The place stays in the log, not copied into the main file: the filling then only
    // adds to the log, so nothing reaches the disk between a read and its filling's
    // first write. After a copy, the next write would start the log over (its header
    // first, on its own), so the place is written again.
    if (id != 0 && !logCopiado_)
        return id;
    Comando c(db_, preparados_, id != 0 ? "update PENDENTES set DADOS = DADOS where ID = ?"
                                        : "insert into PENDENTES (DADOS, TEXTO_BRUTO, FORNECEDOR) values (zeroblob(?), '', '')");
    if (!(c << (id != 0 ? id : qint64(TamanhoReserva))).executar())
        falhar(QStringLiteral("reservar lugar para o próximo abastecimento"));
    logCopiado_ = false;
    return id != 0 ? id : sqlite3_last_insert_rowid(db_);
}

void AbastecimentosPendentes::preencher(qint64 id, const QString& fornecedor, const QByteArray& dados,
                                        const QString& textoBruto)
{
    abrir();
    Comando c(db_, preparados_, "update PENDENTES set DADOS=?, TEXTO_BRUTO=?, FORNECEDOR=? where ID=? and FORNECEDOR=''");
    if (!(c << dados << textoBruto << fornecedor << id).executar())
        falhar(QStringLiteral("guardar o abastecimento"));
    if (sqlite3_changes(db_) != 1)
        throw Erro(QStringLiteral("Arquivo de abastecimentos pendentes %1: lugar reservado %2 não encontrado")
                       .arg(QDir::toNativeSeparators(arquivo_))
                       .arg(id));
    gravarNoArquivo();
}

void AbastecimentosPendentes::atualizar(qint64 id, const QByteArray& dados)
{
    abrir();
    Comando c(db_, preparados_, "update PENDENTES set DADOS=? where ID=?");
    if (!(c << dados << id).executar())
        falhar(QStringLiteral("atualizar o abastecimento"));
    gravarNoArquivo();
}

void AbastecimentosPendentes::remover(qint64 id)
{
    emTransacao(QStringLiteral("remover o abastecimento"), [&] {
        Comando c(db_, preparados_, "delete from PENDENTES where ID=?");
        if (!(c << id).executar())
            falhar(QStringLiteral("remover o abastecimento"));
    });
}

QList<AbastecimentosPendentes::Pendente> AbastecimentosPendentes::pendentes(const QString& fornecedor)
{
    abrir();
    // A reserved place holds no fueling yet.
    Comando c(db_, preparados_, "select ID, DADOS, TEXTO_BRUTO, FORNECEDOR, QUARENTENA_ID from PENDENTES "
                                "where FORNECEDOR <> '' and (?1 = '' or FORNECEDOR = ?1) order by ID");
    QList<Pendente> r;
    c << fornecedor;
    if (!lerLinhas(c, [&r](const Comando& l) {
            r.append({sqlite3_column_int64(*l, 0), l.texto(3), l.blob(1), l.texto(2), sqlite3_column_int64(*l, 4)});
        }))
        falhar(QStringLiteral("ser lido"));
    return r;
}

qint64 AbastecimentosPendentes::inserirQuarentena(const Quarentenado& q)
{
    // An old number taken meanwhile (this program never reuses one) gives way to a new one.
    Comando c(db_, preparados_, "insert into QUARENTENA (ID, FORNECEDOR, MOTIVO, QUANDO, DADOS, TEXTO_BRUTO, VALORES) "
                                "values ((select ?1 where ?1 > 0 and not exists (select 1 from QUARENTENA where ID = ?1)), "
                                "?, ?, ?, ?, ?, ?)");
    if (!(c << q.id << q.fornecedor << q.motivo << agora() << q.dados << q.textoBruto << q.valores).executar())
        falhar(QStringLiteral("guardar o abastecimento em quarentena"));
    return sqlite3_last_insert_rowid(db_);
}

qint64 AbastecimentosPendentes::quarentenar(const Quarentenado& q)
{
    qint64 id = 0;
    emTransacao(QStringLiteral("guardar o abastecimento em quarentena"), [&] { id = inserirQuarentena(q); });
    return id;
}

void AbastecimentosPendentes::quarentenarPendente(const Pendente& p, const QString& motivo, const QString& valores)
{
    emTransacao(QStringLiteral("guardar o abastecimento em quarentena"), [&] {
        inserirQuarentena({p.quarentena, p.fornecedor, motivo, {}, p.textoBruto, valores, p.dados});
        Comando c(db_, preparados_, "delete from PENDENTES where ID=?");
        if (!(c << p.id).executar())
            falhar(QStringLiteral("guardar o abastecimento em quarentena"));
    });
}

qint64 AbastecimentosPendentes::quarentenarRetido(const Quarentenado& q)
{
    qint64 id = 0;
    emTransacao(QStringLiteral("guardar o abastecimento em quarentena"), [&] {
        id = inserirQuarentena(q);
        marcarGravado(q.fornecedor, q.textoBruto,
                      "insert or replace into GRAVADOS (FORNECEDOR, TEXTO_BRUTO, QUANDO, SITUACAO) "
                      "values (?, ?, ?, 'GRAVADO')");
    });
    return id;
}

QList<AbastecimentosPendentes::Quarentenado> AbastecimentosPendentes::quarentena()
{
    abrir();
    Comando c(db_, preparados_, "select ID, FORNECEDOR, MOTIVO, QUANDO, TEXTO_BRUTO, VALORES, DADOS from QUARENTENA order by ID");
    QList<Quarentenado> r;
    if (!lerLinhas(c, [&r](const Comando& l) {
            r.append({sqlite3_column_int64(*l, 0), l.texto(1), l.texto(2),
                      QDateTime::fromString(l.texto(3), Qt::ISODate), l.texto(4), l.texto(5), l.blob(6)});
        }))
        falhar(QStringLiteral("ser lido"));
    return r;
}

bool AbastecimentosPendentes::reenviar(qint64 id)
{
    bool achado = false;
    emTransacao(QStringLiteral("devolver o abastecimento"), [&] {
        Comando mover(db_, preparados_, "insert into PENDENTES (DADOS, TEXTO_BRUTO, FORNECEDOR, QUARENTENA_ID) "
                                        "select DADOS, TEXTO_BRUTO, FORNECEDOR, ID from QUARENTENA where ID=?");
        if (!(mover << id).executar())
            falhar(QStringLiteral("devolver o abastecimento"));
        achado = sqlite3_changes(db_) > 0;
        Comando apagar(db_, preparados_, "delete from QUARENTENA where ID=?");
        if (!(apagar << id).executar())
            falhar(QStringLiteral("devolver o abastecimento"));
    });
    return achado;
}

void AbastecimentosPendentes::marcarGravado(const QString& fornecedor, const QString& textoBruto, const char* sql)
{
    Comando c(db_, preparados_, sql);
    if (!(c << fornecedor << textoBruto << agora()).executar())
        falhar(QStringLiteral("guardar o abastecimento gravado"));
}

void AbastecimentosPendentes::pretenderGravar(const QString& fornecedor, const QString& textoBruto)
{
    emTransacao(QStringLiteral("guardar o abastecimento gravado"), [&] {
        marcarGravado(fornecedor, textoBruto,
                      "insert or ignore into GRAVADOS (FORNECEDOR, TEXTO_BRUTO, QUANDO, SITUACAO) "
                      "values (?, ?, ?, 'GRAVANDO')");
    });
}

void AbastecimentosPendentes::lembrarGravado(const QString& fornecedor, const QString& textoBruto)
{
    emTransacao(QStringLiteral("guardar o abastecimento gravado"), [&] {
        marcarGravado(fornecedor, textoBruto,
                      "insert or replace into GRAVADOS (FORNECEDOR, TEXTO_BRUTO, QUANDO, SITUACAO) "
                      "values (?, ?, ?, 'GRAVADO')");
    });
}

AbastecimentosPendentes::Memoria AbastecimentosPendentes::memoria(const QString& fornecedor, const QString& textoBruto)
{
    abrir();
    Comando c(db_, preparados_, "select SITUACAO from GRAVADOS where FORNECEDOR=? and TEXTO_BRUTO=?");
    Memoria m = Memoria::Nenhuma;
    c << fornecedor << textoBruto;
    if (!lerLinhas(c, [&m](const Comando& l) {
            m = l.texto(0) == QLatin1String("GRAVANDO") ? Memoria::Gravando : Memoria::Gravado;
        }))
        falhar(QStringLiteral("ser lido"));
    return m;
}

void AbastecimentosPendentes::esquecerGravado(const QString& fornecedor, const QString& textoBruto)
{
    emTransacao(QStringLiteral("remover o abastecimento gravado"), [&] {
        Comando c(db_, preparados_, "delete from GRAVADOS where FORNECEDOR=? and TEXTO_BRUTO=?");
        if (!(c << fornecedor << textoBruto).executar())
            falhar(QStringLiteral("remover o abastecimento gravado"));
    });
}
