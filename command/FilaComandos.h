#pragma once
#include <QDateTime>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// The one record of the command queue cdsEncerrante. Texts are cut to their widths
// when posted.
struct RegistroComando {
    QString BICO;           // 10: the nozzle as the concentrator numbers it
    double ENCERRANTE = 0;  // totalizer read (command E)
    double PRECO = 0;       // new unit price
    double DECIMAL = 0;     // decimal places, a whole number 0..255
    QString PROCESSADO;     // 1: empty = pending, "P" = done
    QString COMANDO;        // 10: "P", "1", "2" or "E"
    QString RETORNO;        // 500: the adapter's result text
    QString TABELA_PRECO;   // 10: the nozzle's price table (empty = product price)
    QString NRBICO;         // 10: the nozzle as the station numbers it
    bool aceito = false;    // P, set with the result: the concentrator took the price
    quint64 identidade = 0; // set by postar: which posting this record is
    QDateTime postado;      // set by postar: when
};

// The in-memory command queue cdsEncerrante: at most one record, shared by the
// command server's thread and the adapters on the main thread. Every access takes
// the queue lock; none holds it while talking to a concentrator.
class FilaComandos {
public:
    // --- adapter side ---
    // A copy of the pending record (a record whose PROCESSADO is empty), if any and if
    // 'executa' (when given) takes its COMANDO. From then on the command counts as taken
    // by a cycle.
    std::optional<RegistroComando> pendente(const std::function<bool(const QString& COMANDO)>& executa = {});
    // Edit-and-post of the result of 'lido', the record pendente gave: applies 'editar',
    // sets PROCESSADO to "P" and tells the server. Does nothing unless the queue still
    // holds that very posting, unprocessed, so a result never lands on another command.
    void concluir(const RegistroComando& lido, const std::function<void(RegistroComando&)>& editar);

    // --- server side ---
    // Empties the queue and appends the record (PROCESSADO empty); gives its identity.
    quint64 postar(RegistroComando registro);
    // The processed record of that posting, taken out of the queue; nothing while it is
    // not processed or when the queue holds another posting.
    std::optional<RegistroComando> tomarResultado(quint64 identidade);
    // Withdraws that posting while no cycle has taken it yet; true when withdrawn. A
    // command a cycle took is never withdrawn: what the concentrator did is only known
    // from its result.
    bool retirar(quint64 identidade);
    // How many postings retirar withdrew since the start (the status page's alert figure).
    quint64 retirados() const;
    // Called, on the adapter's thread and without the queue lock, after each concluir
    // that completed a record. Empty to stop.
    void aoConcluir(std::function<void()> aviso);
    // Gets a copy of every record concluir completed, on the adapter's thread and
    // without the queue lock (the status page's history). Empty to stop.
    void observarConclusao(std::function<void(const RegistroComando&)> observador);

    // One LogAutomacao.txt line with what the concentrator holds after a command whose
    // result has no client to go to.
    static void registrarSemCliente(const RegistroComando& concluido, const QString& motivo);

    // --- both ---
    std::optional<RegistroComando> registro() const;  // the record as it stands
    // Empties the queue. A command a cycle took still gets its result logged when it
    // comes (registrarSemCliente).
    void esvaziar();

private:
    mutable std::mutex trava_;
    std::optional<RegistroComando> registro_;
    bool tomado_ = false;  // pendente handed the record to a cycle
    quint64 emCiclo_ = 0;  // identity of the record a cycle took and has not completed
    quint64 ultima_ = 0;
    quint64 retirados_ = 0;
    std::mutex travaAviso_;  // held while the notice runs, so clearing it waits for it
    std::function<void()> aviso_;
    std::function<void(const RegistroComando&)> observador_;   // under travaAviso_
};
