#pragma once
#include "adapters/EstadoPosto.h"

class FilaComandos;
class StatusBicos;
class LogTela;
class Tdm;

// What the service lends an adapter: the run-time state, the data module, the
// command queue and the fueling log it reports to.
struct AmbienteAdaptador {
    EstadoPosto& estado;
    Tdm& dm;
    FilaComandos& fila;   // the command queue cdsEncerrante
    LogTela& memo1;       // the fueling log Memo1
};

// One concentrator vendor's adapter, in the service's slot for its vendor index.
// Every operation runs on the main thread.
class Adaptador {
public:
    virtual ~Adaptador() = default;
    virtual void conectar() = 0;                // open the link; may raise
    virtual void ajustarCalendario() = 0;       // set the concentrator's clock; may raise
    virtual void processar() = 0;               // one poll cycle
    virtual void fecharPorta() {}               // close the port at stop and close (VLTech)

    // The link as the last fueling read found it; unknown before the first read.
    struct Enlace {
        bool conhecido = false;
        bool ativo = false;
        QString causa;
    };
    virtual Enlace enlace() const { return {}; }
    // The nozzle words this adapter publishes to BICOSAP; nullptr: it publishes none.
    virtual const StatusBicos* statusBicos() const { return nullptr; }
};
