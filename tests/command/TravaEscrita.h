#pragma once
// Another program holding the station database's write lock, as a management program
// in the middle of a long transaction does: readers go on, writers get "locked".
#include <QString>
#include <QTest>

#include <sqlite3.h>

class TravaEscrita {
public:
    explicit TravaEscrita(const QString& banco)
    {
        QVERIFY(sqlite3_open(banco.toUtf8().constData(), &db_) == SQLITE_OK);
        QVERIFY(sqlite3_exec(db_, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_OK);
        travado_ = true;
    }
    ~TravaEscrita() { soltar(); sqlite3_close(db_); }
    bool travado() const { return travado_; }
    void soltar()
    {
        if (travado_)
            sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
        travado_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool travado_ = false;
};
