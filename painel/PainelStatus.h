#pragma once
#include "painel/ColetorPainel.h"
#include "painel/QuadroPainel.h"

#include <QMetaObject>
#include <memory>
#include <vector>

class ServidorPainel;
class ServicoPosto;

// The status page of the service: the state the service publishes and the server that
// shows it. It follows the service's start, stop and poll ticks.
class PainelStatus {
public:
    explicit PainelStatus(ServicoPosto& servico);
    ~PainelStatus();

    // Starts, keeps or restarts the page as ConfigGeral.ini "PAINEL" says, and tells
    // the status log (and LogAutomacao.txt when it cannot start).
    void servicoIniciado(ServicoPosto& form);
    void servicoParado(ServicoPosto& form);
    // After each poll tick; 'executado' when the gate let the cycle run. Never raises
    // (it runs while a failed cycle's error passes on).
    void cicloConcluido(ServicoPosto& form, bool executado, qint64 duracaoNs) noexcept;

    quint16 porta() const;   // 0: not serving

private:
    void configurar(ServicoPosto& form);

    ServicoPosto& servico_;
    QuadroPainel quadro_;
    ColetorPainel coletor_;
    std::unique_ptr<ServidorPainel> servidor_;
    std::vector<QMetaObject::Connection> ligacoes_;
};
