#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <unordered_map>

#include "base/VigiaArquivo.h"

struct sqlite3;
struct sqlite3_stmt;

// The durable local file of the capture, AbastecimentosPendentes.db in the station
// folder. It holds:
// - the spool: fuelings taken from the concentrator (or sent back by the installer)
//   and not yet stored; the next cycles store them, oldest first;
// - the quarantine: fuelings that can never be stored as read, with every value, the
//   raw text and the reason, until the installer sends one back;
// - what was stored but is still held by the concentrator (its confirmation or
//   deletion failed), so that a re-read never becomes a second row; and, before a row
//   is inserted, the intent to store it, so that a re-read after a crash looks the row
//   up before storing it again;
// - Companytec's reserved place for the next fueling read, so that a fueling leaves
//   the concentrator only when a place to keep it is already on the disk.
// Every change but a reserved place reaches the main file before the call returns.
class AbastecimentosPendentes {
public:
    struct Pendente {
        qint64 id = 0;
        QString fornecedor;   // COMPANYTEC, HIRO or VLTECH
        QByteArray dados;     // the adapter's own form of the fueling
        QString textoBruto;   // the concentrator's raw record, for log lines
        qint64 quarentena = 0;  // the number it held in the quarantine before being sent back; 0 = none
    };
    struct Quarentenado {
        qint64 id = 0;
        QString fornecedor;
        QString motivo;
        QDateTime quando;
        QString textoBruto;
        QString valores;      // every value read, as "campo: valor" lines
        QByteArray dados;     // the adapter's own form, for sending it back
    };

    // What the file remembers of a fueling the concentrator still holds.
    enum class Memoria {
        Nenhuma,
        Gravando,   // its insert was about to run: the row may be in the database
        Gravado,    // stored, or quarantined
    };

    // Escrita: the capture's own, which makes, repairs and changes the file. Leitura:
    // an onlooker (the status page) that only lists what is there, never makes or
    // changes the file, and raises Erro when it cannot be read.
    enum class Acesso { Escrita, Leitura };

    // The file is opened at the first use and again after a failed open.
    explicit AbastecimentosPendentes(QString arquivo = arquivoPadrao(), Acesso acesso = Acesso::Escrita);
    ~AbastecimentosPendentes();
    AbastecimentosPendentes(const AbastecimentosPendentes&) = delete;
    AbastecimentosPendentes& operator=(const AbastecimentosPendentes&) = delete;

    // AbastecimentosPendentes.db in the station folder.
    static QString arquivoPadrao();

    // Raises Erro when the file cannot be used: then no fueling may be read. A file
    // that exists but is no readable database is moved aside (named in
    // LogAutomacao.txt) and a new one is made; it is never silently replaced.
    void abrir();
    // The open file still is the one at its path, and still a database: one deleted,
    // replaced, truncated or overwritten by someone else while the program runs is
    // set aside (named in LogAutomacao.txt) and a new one takes what the program held.
    // Cheap: a file status and a header read.
    void verificar();

    // The spool. Each raises Erro when the file does not take the change.
    qint64 guardar(const QString& fornecedor, const QByteArray& dados, const QString& textoBruto);
    void atualizar(qint64 id, const QByteArray& dados);
    void remover(qint64 id);
    QList<Pendente> pendentes(const QString& fornecedor = {});   // oldest first; empty = every vendor

    // A place for the next fueling read, on the disk before the read: the one reserved
    // earlier while it is unused. Raises Erro when the file does not take it.
    qint64 reservar();
    // Fills the reserved place 'id' with a fueling just read; it is spooled from then on.
    void preencher(qint64 id, const QString& fornecedor, const QByteArray& dados, const QString& textoBruto);

    // The quarantine. A fueling with an 'id' (one sent back whose cause still holds)
    // keeps that number while it is free, so the installer finds it where it was.
    qint64 quarentenar(const Quarentenado& q);
    // Moves a spooled fueling into the quarantine in one step, under its old number if it had one.
    void quarentenarPendente(const Pendente& p, const QString& motivo, const QString& valores);
    // Quarantines a fueling the concentrator still holds and remembers it as handled,
    // in one step.
    qint64 quarentenarRetido(const Quarentenado& q);
    QList<Quarentenado> quarentena();   // oldest first
    // Sends a quarantined fueling back to the spool of its vendor, remembering its
    // number; false when there is no such fueling.
    bool reenviar(qint64 id);

    // Stored fuelings the concentrator still holds, by vendor and raw text.
    void pretenderGravar(const QString& fornecedor, const QString& textoBruto);   // Nenhuma -> Gravando
    void lembrarGravado(const QString& fornecedor, const QString& textoBruto);    // -> Gravado
    Memoria memoria(const QString& fornecedor, const QString& textoBruto);
    void esquecerGravado(const QString& fornecedor, const QString& textoBruto);

private:
    void executar(const char* sql);
    // Runs 'passos' as one transaction; 'acao' names it in the error.
    template <class F>
    void emTransacao(const QString& acao, F passos);
    qint64 inserirQuarentena(const Quarentenado& q);
    void marcarGravado(const QString& fornecedor, const QString& textoBruto, const char* sql);
    // A new file at the path with every row the open one still gives, in place of the
    // open one, which someone else deleted, replaced or damaged ('como' says how).
    void refazer(const QString& como);
    QString destinoSeparado() const;

    // Opens (or makes) the file; the defect of a damaged one, else empty.
    QString criar();
    void abrirParaLeitura();
    void separarDanificado(const QString& motivo);
    void gravarNoArquivo();
    void reservarEspaco();
    [[noreturn]] void falhar(const QString& acao);
    void fechar();   // the kept statements first, then the file

    QString arquivo_;
    Acesso acesso_;
    sqlite3* db_ = nullptr;
    // Prepared once per open file: the capture runs the same few every tick.
    std::unordered_map<const char*, sqlite3_stmt*> preparados_;
    VigiaArquivo vigia_;
    bool logCopiado_ = true;   // every change is in the main file: the next write starts the log over
};
