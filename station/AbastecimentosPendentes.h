#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

struct sqlite3;

// Fuelings read from a concentrator that forgets a fueling once it is read, kept in a
// small SQLite file of the station folder until their row is stored (or found stored).
// A failure after the read, or a stop of the program, then loses nothing: the next
// cycle stores them again, oldest first.
class AbastecimentosPendentes {
public:
    struct Pendente {
        qint64 id = 0;
        QByteArray dados;     // the adapter's own form of the fueling
        QString textoBruto;   // the concentrator's raw record, for log lines
    };

    // The file is opened at the first use and again after a failed open.
    explicit AbastecimentosPendentes(QString arquivo = arquivoPadrao());
    ~AbastecimentosPendentes();
    AbastecimentosPendentes(const AbastecimentosPendentes&) = delete;
    AbastecimentosPendentes& operator=(const AbastecimentosPendentes&) = delete;

    // AbastecimentosPendentes.db in the station folder.
    static QString arquivoPadrao();

    // Raises Erro when the file cannot be used: then no fueling may be read.
    void abrir();
    // Each raises Erro when the file does not take the change.
    qint64 guardar(const QByteArray& dados, const QString& textoBruto);
    void atualizar(qint64 id, const QByteArray& dados);
    void remover(qint64 id);
    QList<Pendente> pendentes();   // oldest first

private:
    void executar(const char* sql);
    [[noreturn]] void falhar(const QString& acao);

    QString arquivo_;
    sqlite3* db_ = nullptr;
};
