#pragma once
#include "adapters/PassoComando.h"
#include "adapters/companytec/dllcompanytec.h"
#include "adapters/Adaptador.h"
#include "adapters/CapturaAbastecimento.h"
#include "base/MotivoFalha.h"

#include <chrono>
#include <optional>

// The Companytec concentrator adapter: the link, the clock and the poll cycle, all
// through the vendor library COMPANYTEC.
class AdaptadorCompanytec : public Adaptador, private ComandosConcentrador {
public:
    // 'pastaBiblioteca': where COMPANYTEC lies (empty = the executable's folder).
    AdaptadorCompanytec(AmbienteAdaptador ambiente, Escrituracao escriturarPreco, QString pastaBiblioteca = {});

    void ConectarCompanyTec();
    void AjustaCalendario();
    void ProcessarCompanyTec();

    void conectar() override { ConectarCompanyTec(); }
    void ajustarCalendario() override { AjustaCalendario(); }
    void processar() override { ProcessarCompanyTec(); }

    // The pause between closing and reopening a network link.
    void definirPausaRede(std::chrono::milliseconds pausa) { pausaRede_ = pausa; }

private:
    ResultadoPreco alterarPreco(const RegistroComando& r) override;
    QString alterarPrecoNivel(const RegistroComando& r, int nivel) override;
    void lerEncerrante(const RegistroComando& r, double& valor) override;
    int fornecedor() const override { return IndiceConcentrador::COMPANYTEC; }
    // A fueling just read: its record and card, and whether the spool took it.
    struct Guardado {
        CompanytecAbast abast;
        QString cartao;
        qint64 id = 0;   // in the spool; 0: the spool did not take it
    };
    // The fueling step: reads at most one fueling (false: none with an amount), keeps it in the spool
    // at once, and shows it on Memo1 with its validated date. Raises, reading nothing,
    // when the spool file is unusable.
    bool lerAbastecimento(Guardado& lido);
    // The spool did not take the last fueling read: it is tried again, or stored at
    // once; true when it is kept somewhere now (then the next one may be read).
    bool guardarNaMemoria();
    void passoStatus();

    AmbienteAdaptador amb_;
    Escrituracao escriturarPreco_;
    DllCompanytec dll_;
    std::chrono::milliseconds pausaRede_{500};
    CapturaAbastecimento captura_;
    StatusLeitura::Registro registroStatus_;
    std::optional<Guardado> naMemoria_;   // read, but kept by no file yet
    MotivoFalha motivoArquivo_;
    MotivoFalha motivoLeitura_;   // the reading guard's line, once while it repeats
};
