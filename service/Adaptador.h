#pragma once
#include "service/EstadoPosto.h"

class Tdm;
class LogTela;
class Temporizador;
class QLabel;

// What the service lends an adapter: the run-time state, the data module and the
// places it reports to.
struct AmbienteAdaptador {
    EstadoPosto& estado;
    Tdm& dm;
    LogTela& memo1;      // the fueling log Memo1
    Temporizador& timer1; // the poll timer
    QLabel& labelPorta;  // connection captions of the hidden "Dados" page
    QLabel& labelIP;
};

// One concentrator vendor's adapter, in the service's slot for its vendor index.
// Every operation runs on the main thread.
class Adaptador {
public:
    virtual ~Adaptador() = default;
    virtual void conectar(bool COMANDO) = 0;    // open the link; may raise
    virtual void ajustarCalendario() = 0;       // set the concentrator's clock; may raise
    virtual void processar() = 0;               // one poll cycle
    virtual void fecharPorta() {}               // close the port at stop and close (VLTech)
};
