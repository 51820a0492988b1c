/*
 * Runs one read-only SQL query per call against an SQLite file opened read-only, and turns the
 * result into JSON. The constructor opens the file, switches off extension loading and the FTS3
 * tokenizer pointer, caps value length and SQLite's process-wide heap, and installs
 * FormatoLimitado over printf and format. selecionar checks the text, prepares it, requires a
 * single read-only statement, binds named parameters from a JSON object, then steps under a time
 * deadline while counting rows and an estimate of answer bytes. Every refusal in selecionar comes
 * back as a Resposta with an HTTP status and an "erro" text, not as an exception.
 */
#include "BancoLeitura.h"

#include "FormatoLimitado.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>

#include <climits>

#include <sqlite3.h>
#include <memory>
#include <stdexcept>

namespace {

BancoLeitura::Resposta erro(int status, const QString& texto)
{
    return {status, QJsonObject{{"erro", texto}}};
}

// Only a statement that starts as a query is let through; sqlite3_stmt_readonly and
// the read-only connection stand behind this check.
bool comecaComConsulta(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(select|with)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// Returns false for an unsupported JSON type or a failed bind; the caller turns false into a 400.
bool vinculaValor(sqlite3_stmt* st, int i, const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return sqlite3_bind_null(st, i) == SQLITE_OK;
    case QJsonValue::Bool:
        return sqlite3_bind_int(st, i, v.toBool() ? 1 : 0) == SQLITE_OK;
    case QJsonValue::Double: {
        // When toVariant reports LongLong the number binds as an SQLite integer, keeping 64-bit
        // ids exact; otherwise it binds as a double.
        const QVariant n = v.toVariant();
        if (n.typeId() == QMetaType::LongLong)
            return sqlite3_bind_int64(st, i, n.toLongLong()) == SQLITE_OK;
        return sqlite3_bind_double(st, i, v.toDouble()) == SQLITE_OK;
    }
    case QJsonValue::String: {
        const QByteArray t = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since t is destroyed when this case
        // returns.
        return sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    default:
        return false;  // arrays and objects are not values
    }
}

QJsonValue valorDaColuna(sqlite3_stmt* st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QJsonValue(qint64(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, c);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                 sqlite3_column_bytes(st, c));
    // JSON has no binary type, so a blob becomes {"blob": base64 text}.
    case SQLITE_BLOB: {
        const QByteArray b(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
        return QJsonObject{{"blob", QString::fromLatin1(b.toBase64())}};
    }
    default:
        return QJsonValue::Null;
    }
}

// 128 << 20 = 134217728 bytes.
constexpr sqlite3_int64 limiteMemoriaSqlite = 128 << 20;

// About what a value adds to the JSON answer.
qint64 bytesDoValor(sqlite3_stmt* st, int c)
{
    // Text adds its bytes plus 3 for quotes and comma; a blob grows by base64's 4/3 plus the
    // wrapper, so 300 bytes count 300*4/3+14 = 414; numbers and NULL count 24.
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_TEXT:
        return sqlite3_column_bytes(st, c) + 3;
    case SQLITE_BLOB:
        return sqlite3_column_bytes(st, c) * 4 / 3 + 14;
    default:
        return 24;
    }
}

// A non-zero return makes SQLite abandon the statement, and sqlite3_step then returns
// SQLITE_INTERRUPT.
int interromperNoPrazo(void* prazo)
{
    return static_cast<QDeadlineTimer*>(prazo)->hasExpired() ? 1 : 0;
}

}

BancoLeitura::BancoLeitura(const QString& arquivo, const Limites& limites) : limites_(limites)
{
    const QByteArray caminho = arquivo.toUtf8();
    // Opened with READONLY and without CREATE, so a missing file fails here instead of being
    // created.
    const int r = sqlite3_open_v2(caminho.constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
    if (r != SQLITE_OK) {
        // The handle can be set even on failure; its message is used then, else the code's text,
        // and sqlite3_close accepts a null handle.
        const std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(r);
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("não foi possível abrir o banco " + caminho.toStdString() + ": " + msg);
    }
    // Defensive mode turns off features that can corrupt the file, such as writing the schema
    // directly.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // The two-argument fts3_tokenizer takes a pointer from the query and calls through it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    // No single value may outgrow an answer, and no query may take the machine's memory.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, int(qBound(qint64(1), limites_.bytes, qint64(INT_MAX))));
    // This limit is process-wide in SQLite, covering FormatoLimitado's in-memory connection too;
    // past it allocations fail and a step returns SQLITE_NOMEM.
    sqlite3_hard_heap_limit64(limiteMemoriaSqlite);
    try {
        // Registers the bounded printf on db_ with the same byte limit; a throw leaves the
        // constructor unfinished, so the destructor won't run and the handle is closed here.
        formato_ = std::make_unique<FormatoLimitado>(db_, limites_.bytes);
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

BancoLeitura::~BancoLeitura()
{
    // Reset before closing: the destructor body would otherwise close db_ before the member is
    // destroyed.
    formato_.reset();
    sqlite3_close(db_);
}

BancoLeitura::Resposta BancoLeitura::selecionar(const QString& sql, const QJsonObject& parametros)
{
    if (!comecaComConsulta(sql))
        return erro(403, QStringLiteral("Somente um comando SELECT é aceito"));

    // SQLite would stop reading at a NUL and run only what comes before it.
    if (sql.contains(QChar(0)))
        return erro(400, QStringLiteral("O comando SQL contém um caractere nulo"));
    const QByteArray texto = sql.toUtf8();
    sqlite3_stmt* bruto = nullptr;
    const char* resto = nullptr;
    // Only the first statement is compiled; resto points just after it.
    if (sqlite3_prepare_v2(db_, texto.constData(), int(texto.size()), &bruto, &resto) != SQLITE_OK)
        return erro(400, QStringLiteral("Comando SQL inválido: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(bruto, sqlite3_finalize);
    // Text holding only whitespace or comments compiles to no statement, leaving the handle null.
    if (!st)
        return erro(400, QStringLiteral("Comando SQL vazio"));
    // "select 1; delete from t" leaves "delete from t" and gets 403, while "select 1;" leaves
    // nothing and passes.
    if (!QByteArray(resto).trimmed().isEmpty())
        return erro(403, QStringLiteral("Somente um comando SQL por requisição é aceito"));
    // Catches what the prefix check lets through, such as a WITH clause followed by a DELETE.
    if (!sqlite3_stmt_readonly(st.get()))
        return erro(403, QStringLiteral("Somente um comando SELECT é aceito"));

    // Every placeholder needs a value, and every value given needs its placeholder,
    // so a misspelt name is an error and not a silent NULL.
    QStringList usados;
    // Indexes are 1-based; a name used twice shares one index, so each name is bound once.
    for (int i = 1; i <= sqlite3_bind_parameter_count(st.get()); ++i) {
        const char* nomeBruto = sqlite3_bind_parameter_name(st.get(), i);
        if (!nomeBruto)
            return erro(400, QStringLiteral("Parâmetros sem nome (?) não são aceitos; use :NOME"));
        // +1 drops the prefix character, so ":x", "@x" and "$x" all look up "x".
        const QString nome = QString::fromUtf8(nomeBruto + 1);
        if (!parametros.contains(nome))
            return erro(400, QStringLiteral("Parâmetro sem valor: %1").arg(nome));
        if (!vinculaValor(st.get(), i, parametros.value(nome)))
            return erro(400, QStringLiteral("Valor inválido para o parâmetro %1").arg(nome));
        usados << nome;
    }
    for (auto it = parametros.begin(); it != parametros.end(); ++it)
        if (!usados.contains(it.key()))
            return erro(400, QStringLiteral("Parâmetro não existe no comando: %1").arg(it.key()));

    const int nColunas = sqlite3_column_count(st.get());
    QJsonArray colunas;
    for (int c = 0; c < nColunas; ++c)
        colunas.append(QString::fromUtf8(sqlite3_column_name(st.get(), c)));

    // A wall-clock deadline, looked at between steps: it covers building the rows too.
    QDeadlineTimer prazo(limites_.ms);
    // The deadline starts after binding, so preparing is not counted; the handler runs every 1000
    // virtual-machine instructions.
    sqlite3_progress_handler(db_, 1000, interromperNoPrazo, &prazo);
    // Removed on every return path, since the handler points at the local deadline.
    const auto fim = qScopeGuard([this] { sqlite3_progress_handler(db_, 0, nullptr, nullptr); });
    QJsonArray linhas;
    qint64 bytes = 0;
    int r;
    while ((r = sqlite3_step(st.get())) == SQLITE_ROW) {
        // Checked before appending, so exactly limites_.linhas rows can be returned and the next
        // one is refused.
        if (linhas.size() >= limites_.linhas)
            return erro(500, QStringLiteral("A resposta passaria de %1 linhas; restrinja a consulta").arg(limites_.linhas));
        QJsonArray linha;
        for (int c = 0; c < nColunas; ++c) {
            // Counted before conversion, so an oversized value is refused before it is copied into
            // JSON.
            bytes += bytesDoValor(st.get(), c);
            if (bytes > limites_.bytes)
                return erro(500, QStringLiteral("A resposta passaria de %1 bytes; restrinja a consulta").arg(limites_.bytes));
            linha.append(valorDaColuna(st.get(), c));
        }
        linhas.append(linha);
    }
    if (r == SQLITE_INTERRUPT)
        return erro(500, QStringLiteral("A consulta excedeu %1 ms").arg(limites_.ms));
    // Reported when a value passes SQLITE_LIMIT_LENGTH, including the bounded printf's own result.
    if (r == SQLITE_TOOBIG)
        return erro(500, QStringLiteral("A resposta passaria de %1 bytes; restrinja a consulta").arg(limites_.bytes));
    if (r == SQLITE_NOMEM)
        return erro(500, QStringLiteral("A consulta precisa de memória demais; restrinja a consulta"));
    if (r != SQLITE_DONE)
        return erro(500, QStringLiteral("Erro ao executar a consulta: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    return {200, QJsonObject{{"colunas", colunas}, {"linhas", linhas}}};
}
