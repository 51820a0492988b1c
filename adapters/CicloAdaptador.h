#pragma once
// The poll cycle every concentrator adapter runs, written once: the spooled fuelings,
// the command step and up to LeiturasPorCiclo fueling reads under one reading guard,
// the closing log step and the nozzle status step under its guard. A vendor supplies
// only its concentrator calls.
#include "adapters/Adaptador.h"
#include "adapters/CapturaAbastecimento.h"
#include "adapters/PassoComando.h"

class CicloAdaptador : public Adaptador, protected ComandosConcentrador {
public:
    // Fuelings read in one cycle: after a quarantined one the next is read at once.
    static constexpr int LeiturasPorCiclo = 5;

    // Opens the link; an error becomes the "Erro Conexão: " line on Memo1.
    void conectar() final;
    // Sets the clock: "- Calendário <vendor> Ajustado" or "Não Ajustado" on Memo1.
    void ajustarCalendario() final;
    void processar() final;
    Enlace enlace() const final { return enlace_; }

protected:
    CicloAdaptador(AmbienteAdaptador ambiente, Escrituracao escriturarPreco, const QString& fornecedor,
                   CapturaAbastecimento::Conversor conversor);

    // --- what each vendor does with its concentrator ---
    virtual void abrirLink() = 0;
    // The vendor's name in the calendar lines, and the clock call (true: set).
    virtual QString nomeCalendario() const = 0;
    virtual bool acertarRelogio() = 0;
    virtual PerfilAdaptador perfil() = 0;
    // Before anything is read: false while a fueling read earlier is kept nowhere yet,
    // so nothing more is read.
    virtual bool guardarLidos() { return true; }
    // Reads one fueling and shows it on Memo1; false: none to store. Runs under the
    // reading guard.
    virtual bool lerAbastecimento() = 0;
    // Stores the fueling just read, or keeps it, and lets it leave the concentrator.
    // 'pendentes': how the spooled ones went. Quarentena: the next one is read at once.
    virtual CapturaAbastecimento::Desfecho gravarLido(CapturaAbastecimento::Desfecho pendentes) = 0;
    // The vendor's own line for an error the reading guard caught, and its end.
    virtual void erroDeLeitura(const QString& mensagem) = 0;
    virtual void leituraNormal() {}
    // The nozzle status step (none by default) and the start of its guard's Memo1 line.
    virtual void lerStatusBicos() {}
    virtual QString textoErroStatus() const { return QStringLiteral("-"); }

    AmbienteAdaptador amb_;
    CapturaAbastecimento captura_;

private:
    Escrituracao escriturarPreco_;
    StatusLeitura::Registro registroStatus_;
    Enlace enlace_;
};
