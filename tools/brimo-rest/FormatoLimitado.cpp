/*
 * Replaces SQLite's printf and format on a connection with a function that walks the format string
 * and refuses any width or precision above a byte limit, then runs the built-in printf on a
 * private in-memory connection whose length limit copies the main one. A statement for each
 * argument count is prepared on first use, cached, and reused after a reset until destruction.
 */
#include "FormatoLimitado.h"

#include <QByteArray>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// A width or precision as SQLite's printf takes it: digits, or '*' for the next
// argument (cut to int, the sign dropped). Nothing above 'limite' passes.
bool medidaNoLimite(const char*& p, int& proximo, int n, sqlite3_value** v, qint64 limite)
{
    // Example: with a limit of 4194304, printf('%*d', 100000000, 1) is refused; a missing argument
    // counts as 0.
    if (*p == '*') {
        ++p;
        const int valor = proximo < n ? int(sqlite3_value_int64(v[proximo])) : 0;
        ++proximo;
        return std::llabs(qint64(valor)) <= limite;
    }
    qint64 valor = 0;
    // Digits stop accumulating once past the limit, so a very long number cannot overflow and
    // still fails.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        if (valor <= limite)
            valor = valor * 10 + (*p - '0');
    return valor <= limite;
}

// Walks the conversions of 'formato' as SQLite's printf does, one argument each.
bool dentroDoLimite(const char* formato, int n, sqlite3_value** v, qint64 limite)
{
    int proximo = 1;  // v[0] is the format
    // Each conversion takes the next argument; a width or precision "*" takes one more before it.
    for (const char* p = std::strchr(formato, '%'); p; p = std::strchr(p, '%')) {
        ++p;
        // Flags are skipped; they take no argument.
        while (*p && std::strchr("-+ #!0,", *p))
            ++p;
        if (!medidaNoLimite(p, proximo, n, v, limite))
            return false;
        if (*p == '.') {
            ++p;
            if (!medidaNoLimite(p, proximo, n, v, limite))
                return false;
        }
        while (*p == 'l')
            ++p;
        if (!*p)
            break;
        // "%%" and "%n" consume no argument.
        if (*p != '%' && *p != 'n')
            ++proximo;
        ++p;
    }
    return true;
}

}

FormatoLimitado::FormatoLimitado(sqlite3* db, qint64 limite) : limite_(limite)
{
    if (sqlite3_open_v2(":memory:", &proprio_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
        sqlite3_close(proprio_);
        throw std::runtime_error("não foi possível abrir o banco em memória do printf");
    }
    // Passing -1 reads the main connection's limit without changing it.
    sqlite3_limit(proprio_, SQLITE_LIMIT_LENGTH, sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1));
    // One slot per possible argument count up to the function-argument limit; slot 0 stays unused.
    preparados_.resize(size_t(sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, -1)) + 1, nullptr);
    // Registered with -1 arguments, so the override takes every call of both names on db.
    for (const char* nome : {"printf", "format"})
        if (sqlite3_create_function_v2(db, nome, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, this, chamar, nullptr,
                                       nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("não foi possível limitar a função ") + nome);
}

FormatoLimitado::~FormatoLimitado()
{
    for (sqlite3_stmt* st : preparados_)
        sqlite3_finalize(st);
    sqlite3_close(proprio_);
}

sqlite3_stmt* FormatoLimitado::preparado(int n)
{
    // An argument count outside the slots gives null; n = 0 is one of them.
    if (n < 1 || size_t(n) >= preparados_.size())
        return nullptr;
    sqlite3_stmt*& st = preparados_[size_t(n)];
    if (!st) {
        QByteArray sql = "select printf(?1";
        for (int i = 2; i <= n; ++i)
            sql += ", ?" + QByteArray::number(i);
        sql += ')';
        sqlite3_prepare_v2(proprio_, sql.constData(), int(sql.size()), &st, nullptr);
    }
    return st;
}

void FormatoLimitado::chamar(sqlite3_context* ctx, int n, sqlite3_value** v)
{
    auto* f = static_cast<FormatoLimitado*>(sqlite3_user_data(ctx));
    const auto* formato = n > 0 ? reinterpret_cast<const char*>(sqlite3_value_text(v[0])) : nullptr;
    if (formato && !dentroDoLimite(formato, n, v, f->limite_)) {
        const QByteArray texto = "printf: largura ou precisão acima de " + QByteArray::number(f->limite_) + " bytes";
        sqlite3_result_error(ctx, texto.constData(), int(texto.size()));
        return;
    }
    sqlite3_stmt* st = f->preparado(n);
    if (!st) {
        sqlite3_result_null(ctx);  // as SQLite's own printf() without arguments
        return;
    }
    for (int i = 0; i < n; ++i)
        sqlite3_bind_value(st, i + 1, v[i]);
    const int r = sqlite3_step(st);
    if (r == SQLITE_ROW)
        sqlite3_result_value(ctx, sqlite3_column_value(st, 0));
    else if (r == SQLITE_TOOBIG)
        sqlite3_result_error_toobig(ctx);
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(f->proprio_), -1);
    // Reset and cleared so the cached statement is ready for the next call and keeps no bound
    // values.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
}
