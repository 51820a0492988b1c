#pragma once
#include "painel/ColetorPainel.h"
#include "painel/QuadroPainel.h"

#include <memory>

class ServidorPainel;
class Tdm;
class TForm1;

// The status page of the service: the state the service publishes and the server that
// shows it. The service calls it at its start and stop and after each poll tick.
class PainelStatus {
public:
    explicit PainelStatus(Tdm& dm);
    ~PainelStatus();

    // Starts, keeps or restarts the page as ConfigGeral.ini "PAINEL" says, and tells
    // the status log (and LogAutomacao.txt when it cannot start).
    void servicoIniciado(TForm1& form);
    void servicoParado(TForm1& form);
    // After each poll tick; 'executado' when the gate let the cycle run. Never raises
    // (it runs while a failed cycle's error passes on).
    void cicloConcluido(TForm1& form, bool executado, qint64 duracaoNs) noexcept;

    quint16 porta() const;   // 0: not serving

private:
    void configurar(TForm1& form);

    Tdm& dm_;
    QuadroPainel quadro_;
    ColetorPainel coletor_;
    std::unique_ptr<ServidorPainel> servidor_;
};
