#pragma once
#include "adapters/CicloAdaptador.h"
#include "adapters/StatusBicos.h"
#include "adapters/hiro/ComunicacaoDelphi.h"
#include "adapters/hiro/LeituraHiro.h"

#include <chrono>
#include <memory>

// The Hiro concentrator adapter: the link test, the clock and the poll cycle, all
// through client objects of the Hiro COM class, a new one before each group of calls.
class AdaptadorHiro : public CicloAdaptador {
public:
    AdaptadorHiro(AmbienteAdaptador ambiente, Escrituracao escriturarPreco,
                  FabricaComunicacao fabrica = fabricaComunicacaoDelphi());

    void ConectarHiro() { conectar(); }
    void AjustaCalendarioHiro() { ajustarCalendario(); }
    void ProcessarHiro() { processar(); }

    // The pause after a storing attempt that was no duplicate.
    void definirPausaGravacao(std::chrono::milliseconds pausa) { pausaGravacao_ = pausa; }

    const StatusBicos* statusBicos() const override { return &statusBicos_; }

private:
    // Replaces the current client object by a new one and returns it.
    TComunicacaoDelphi& novoCliente();

    ResultadoPreco alterarPreco(const RegistroComando& r) override;
    QString alterarPrecoNivel(const RegistroComando& r, int nivel) override;
    void lerEncerrante(const RegistroComando& r, double& valor) override;
    int fornecedor() const override { return IndiceConcentrador::HIRO; }

    void abrirLink() override;
    QString nomeCalendario() const override { return QStringLiteral("Hiro"); }
    bool acertarRelogio() override;
    PerfilAdaptador perfil() override;
    // The fueling waiting in the concentrator (false: none), shown on Memo1 with its
    // validated date, and every value read.
    bool lerAbastecimento() override;
    // Stores it and confirms it.
    CapturaAbastecimento::Desfecho gravarLido(CapturaAbastecimento::Desfecho pendentes) override;
    void erroDeLeitura(const QString& mensagem) override;
    void lerStatusBicos() override;
    QString textoErroStatus() const override { return QStringLiteral("-Erro StatusBico "); }

    FabricaComunicacao fabrica_;
    StatusBicos statusBicos_;
    std::unique_ptr<TComunicacaoDelphi> cliente_;
    std::chrono::milliseconds pausaGravacao_{1000};
    LeituraHiro lido_;                              // this cycle's last fueling read
    std::shared_ptr<IAbastecimento> abastecimento_; // and its object, confirmed once stored
};
