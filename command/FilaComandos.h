#pragma once
#include <QString>

#include <chrono>
#include <condition_variable>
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
};

// The in-memory command queue cdsEncerrante: at most one record, shared by the
// command server's connection threads and the adapters on the main thread.
// Every access takes the queue lock; none holds it while talking to a concentrator.
class FilaComandos {
public:
    // --- adapter side ---
    // A copy of the pending record (a record whose PROCESSADO is empty), if any.
    std::optional<RegistroComando> pendente() const;
    // Edit-and-post of the result: applies 'editar' to the record, sets PROCESSADO
    // to "P" and wakes the waiting server thread. Does nothing when the queue is empty.
    void concluir(const std::function<void(RegistroComando&)>& editar);

    // --- server side ---
    // Empties the queue and appends the record (PROCESSADO empty).
    void postar(RegistroComando registro);
    // Waits until the record is processed, in steps of at most 'passo', holding no lock
    // while it waits. Returns the processed record and empties the queue, or nothing
    // when 'continuar' said stop first (the queue is then left as it is).
    std::optional<RegistroComando> aguardarResultado(const std::function<bool()>& continuar,
                                                     std::chrono::milliseconds passo = std::chrono::milliseconds(100));
    // Wakes every waiting thread so it can look at its 'continuar' condition again.
    void acordar();

    // --- both ---
    std::optional<RegistroComando> registro() const;  // the record as it stands
    void esvaziar();
    // Serialises the command handlers from posting a command to taking its reply.
    std::mutex& travaSlot() { return slot_; }

private:
    mutable std::mutex trava_;
    std::condition_variable mudou_;
    std::optional<RegistroComando> registro_;
    std::mutex slot_;
};
