#pragma once
#include "adapters/CicloAdaptador.h"
#include "adapters/StatusBicos.h"
#include "adapters/companytec/dllcompanytec.h"
#include "base/MotivoFalha.h"

#include <chrono>
#include <optional>

// The Companytec concentrator adapter: the link, the clock and the poll cycle, all
// through the vendor library COMPANYTEC.
class AdaptadorCompanytec : public CicloAdaptador {
public:
    // 'pastaBiblioteca': where COMPANYTEC lies (empty = the executable's folder).
    AdaptadorCompanytec(AmbienteAdaptador ambiente, Escrituracao escriturarPreco, QString pastaBiblioteca = {});

    void ConectarCompanyTec() { conectar(); }
    void AjustaCalendario() { ajustarCalendario(); }
    void ProcessarCompanyTec() { processar(); }

    // The pause between closing and reopening a network link.
    void definirPausaRede(std::chrono::milliseconds pausa) { pausaRede_ = pausa; }

    const StatusBicos* statusBicos() const override { return &statusBicos_; }

private:
    void abrirLink() override;
    QString nomeCalendario() const override { return QStringLiteral("Companytec"); }
    bool acertarRelogio() override { return dll_.C_SetClock("AUTO") != 0; }
    PerfilAdaptador perfil() override { return PerfisAdaptador::companytec(); }
    bool guardarLidos() override { return guardarNaMemoria(); }
    // Reads at most one fueling into lido_ (false: none, or amount and litres 0), keeps it in the
    // spool's reserved place at once, and shows it on Memo1 with its validated date.
    // Raises, reading nothing, when the spool cannot reserve that place.
    bool lerAbastecimento() override;
    CapturaAbastecimento::Desfecho gravarLido(CapturaAbastecimento::Desfecho pendentes) override;
    void erroDeLeitura(const QString& mensagem) override;
    void leituraNormal() override { motivoLeitura_.normalizou(); }
    void lerStatusBicos() override;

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
    // The spool did not take the last fueling read: it is tried again, or stored at
    // once; true when it is kept somewhere now (then the next one may be read).
    bool guardarNaMemoria();

    DllCompanytec dll_;
    StatusBicos statusBicos_;
    std::chrono::milliseconds pausaRede_{500};
    Guardado lido_;   // the fueling of this cycle's last read
    qint64 reserva_ = 0;   // the spool's place for the next fueling read; 0: none yet
    std::optional<Guardado> naMemoria_;   // read, but kept by no file yet
    MotivoFalha motivoArquivo_;
    MotivoFalha motivoLeitura_;   // the reading guard's line, once while it repeats
};
