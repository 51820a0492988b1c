#pragma once
#include <QtGlobal>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// SQLite's printf (and its other name, format) writes a %c as many times as its precision
// inside one call, where neither the progress handler nor the length limit is looked at:
// printf('%.*c', 2147483647, 'x') ran 10 s on one step. This replaces both on a
// connection: a width or precision above 'limite' bytes, which could only make a value
// too big anyway, fails at once with an error that says so; any other call is passed to SQLite's own
// printf on a private in-memory connection.
class FormatoLimitado {
public:
    // Raises std::runtime_error when the functions cannot be set up.
    FormatoLimitado(sqlite3* db, qint64 limite);
    ~FormatoLimitado();
    FormatoLimitado(const FormatoLimitado&) = delete;
    FormatoLimitado& operator=(const FormatoLimitado&) = delete;

private:
    static void chamar(struct sqlite3_context* ctx, int n, struct sqlite3_value** v);
    sqlite3_stmt* preparado(int n);

    sqlite3* proprio_ = nullptr;  // in memory, with SQLite's own printf
    qint64 limite_;
    std::vector<sqlite3_stmt*> preparados_;  // by argument count
};
