#pragma once
// The command step every concentrator adapter runs at the start of a poll cycle:
// the pending record of the queue cdsEncerrante is matched against "P", "1", "2"
// and "E", the vendor does the concentrator call, and this module posts the result
// and runs the price bookkeeping after a plain price change the concentrator took.
#include "command/CapacidadeConcentrador.h"
#include "command/FilaComandos.h"

#include <functional>

// The price-table bookkeeping run after a plain price change the concentrator took.
using Escrituracao = std::function<void(const RegistroComando&)>;

// What a vendor does with the concentrator for each queued command.
class ComandosConcentrador {
public:
    struct ResultadoPreco {
        QString RETORNO;
        bool aceito = false;   // the concentrator took the price: the bookkeeping follows
    };

    virtual ~ComandosConcentrador() = default;
    // Command P. Swallows its own errors.
    virtual ResultadoPreco alterarPreco(const RegistroComando& r) = 0;
    // Commands 1 and 2: the RETORNO text. Swallows its own errors.
    virtual QString alterarPrecoNivel(const RegistroComando& r, int nivel) = 0;
    // Command E: the totalizer into 'valor' (starting at -1). An error it raises
    // completes the command with the value reached and the message as RETORNO.
    virtual void lerEncerrante(const RegistroComando& r, double& valor) = 0;
    // The vendor index: what its concentrator cannot carry out (capacidadeConcentrador)
    // is never taken from the queue and stays pending.
    virtual int fornecedor() const = 0;
};

// RETORNO of a price change the concentrator took but the station's price tables
// could not follow.
extern const QString PrecoSemEscrituracao;

// Runs the pending command, if any; a COMANDO the vendor's concentrator cannot carry
// out stays pending, untaken.
// When the bookkeeping fails, the command completes with PrecoSemEscrituracao (so the
// client is answered instead of the change being repeated every cycle) and the error
// goes on to the cycle's guard.
// 'leitura' (when given) gets each totalizer a command E read (the nozzle as the client
// named it, and the value), after the client's answer is posted.
using LeituraEncerrante = std::function<void(const QString& BICO, double encerrante)>;
void executarComandoPendente(FilaComandos& fila, ComandosConcentrador& vendedor, const Escrituracao& escriturar,
                             const LeituraEncerrante& leitura = {});

// The price's digits at 'casas' decimal places, the decimal comma dropped:
// 5.9 at 3 places gives "5900", at 0 places "6". 'milhares' keeps the "." between
// thousands (1234.5 at 2 places gives "1.23450").
QString digitosPreco(double preco, int casas, bool milhares = false);
