#pragma once
#include "base/Erro.h"
#include "station/CalculoAbastecimento.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class LogTela;
class Tdm;

// The read status of a poll cycle: empty = a fueling was read and must be stored,
// "SEM ABASTECIMENTO" = there was none, anything else = the error message of the read.
namespace StatusLeitura {
inline const QString SemAbastecimento = QStringLiteral("SEM ABASTECIMENTO");
// The closing log step of every cycle: an error status goes to LogAutomacao.txt, once
// while the same error repeats cycle after cycle (a missing library, a link down).
class Registro {
public:
    void registrar(const QString& status);

private:
    QString ultimo_;
};
}

// The values of one fueling an adapter hands to GravarAbastecimento.
struct AbastecimentoLido {
    QString bico;              // the concentrator's nozzle code: BICOS lookup and CANAL
    double valor = 0;          // amount, currency units (TOTAL_PAGAR)
    double litros = 0;         // TOTAL_LITROS
    double precoUnitario = 0;  // PRECO_UNITARIO, PRECO_UNITARIO_A
    QDateTime data;            // DATA (its date part)
    QDateTime hora;            // HORA
    QDateTime tempo;           // TEMPO
    qint32 registro = 0;       // REGISTRO
    QString textoBruto;        // ST_FULL
    QString cartao;            // CARTAO, empty without attendant identification
    double encerrante = 0;     // totalizer after the fueling
    bool encerranteDesconhecido = false;   // the totalizers were rebuilt, not read
    int integridade = 0;       // INTEGRIDADE, CHECKSUM, RESULTADO: 0 or 1
    int checksum = 0;
    int resultado = 0;

    // Companytec: amount and unit price as fixed point x 10,000; when set, valor and
    // precoUnitario are ignored (the row gets them divided by 10,000, the adjusted
    // litres are computed on the scaled numbers).
    struct PontoFixo {
        qint64 valor = 0;
        qint64 preco = 0;
    };
    std::optional<PontoFixo> pontoFixo;

    // Companytec: the date ("dd/mm/yyyy"), time ("hh:mm") and duration texts, read while
    // storing (an unreadable date or time is an error of the duplicate check, an
    // unreadable duration one of the insert). When set, data, hora and tempo are ignored.
    struct Textos {
        QString data;
        QString hora;
        QString tempo;
    };
    std::optional<Textos> textos;

    // Hiro: its own totalizer rule, given the nozzle's MIL (may raise). Empty: the
    // common rule on 'encerrante'.
    std::function<CalculoAbastecimento::Encerrantes(qint64 mil)> regraEncerrante;

    double valorGravado() const;   // TOTAL_PAGAR
    double precoGravado() const;   // PRECO_UNITARIO
};

// What differs between the adapters when a fueling is stored.
struct PerfilAdaptador {
    QString textoDuplicado;                  // the fueling log line for a duplicate
    std::function<void()> aposDuplicado;     // empty = nothing
    std::function<void()> aposGravar;        // after a successful insert; empty = nothing
    // Right before the insert; an error it raises leaves the fueling unstored.
    std::function<void()> antesDeGravar;
    std::chrono::milliseconds pausa{0};      // after a storing attempt that was no duplicate
    // An error in the nozzle lookup or the duplicate check (message, fueling).
    // Empty = it leaves GravarAbastecimento to the poll cycle.
    std::function<void(const QString&, const AbastecimentoLido&)> erroInicial;
};

namespace PerfisAdaptador {
// Duplicate line "- Existe Registro Igual no Banco "; an early error becomes a
// LogAutomacao.txt line and the fueling is not stored.
PerfilAdaptador companytec();
// Confirms the reading after a duplicate or an insert; pauses 1000 ms.
PerfilAdaptador hiro(std::function<void()> confirmar);
// Deletes the fueling from the concentrator after a duplicate or an insert.
PerfilAdaptador vltech(std::function<void()> apagar);
}

// Raised where a fueling's own values can never be stored as read (a missing object, a
// price that does not compute): waiting for the database will not help.
class AbastecimentoIrrecuperavel : public Erro {
public:
    using Erro::Erro;
};

// Why a fueling can never be stored as read (a unit price that is not above zero, a
// date, time or totalizer text that does not read, a text longer than its column);
// empty when nothing in its own values stops it.
QString motivoIrrecuperavel(const AbastecimentoLido& abastecimento);

// What became of a fueling handed to GravarAbastecimento.
struct ResultadoGravacao {
    enum Situacao {
        Gravado,      // its row was inserted
        Duplicado,    // its row was already there
        SemValor,     // an amount of 0 or less: nothing to store
        NaoGravado,   // no row: 'erro' says why
    };
    Situacao situacao = NaoGravado;
    QString erro;
    // Not stored because of its own values: empty when the database refused or is away.
    QString irrecuperavel;
    // Nothing is left to do with the fueling.
    bool resolvido() const { return situacao != NaoGravado; }
};

// Stores one fueling as one BICOSABAST row: nozzle lookup, duplicate check, cost,
// adjusted litres, totalizers, insert, tank flag; every outcome is a line on Memo1
// (or, for an early Companytec error, in LogAutomacao.txt). Takes the database lock
// for each statement sequence; raises only what the profile leaves to the cycle.
ResultadoGravacao GravarAbastecimento(Tdm& dm, LogTela& memo1, const AbastecimentoLido& abastecimento,
                         const PerfilAdaptador& perfil);

// Whether a BICOSABAST row holds this raw text: how a fueling whose insert may have run
// before a crash is found again. Raises when the database cannot answer.
bool gravadoComTextoBruto(Tdm& dm, const QString& textoBruto);

// Memo1 is cleared when it holds 1000 lines or more.
void AparaMemo1(LogTela& memo1);
