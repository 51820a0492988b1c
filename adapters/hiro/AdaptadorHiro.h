#pragma once
#include "adapters/CapturaAbastecimento.h"
#include "adapters/PassoComando.h"
#include "adapters/hiro/ComunicacaoDelphi.h"
#include "adapters/hiro/LeituraHiro.h"
#include "adapters/Adaptador.h"

#include <chrono>
#include <memory>

// The Hiro concentrator adapter: the link test, the clock and the poll cycle, all
// through client objects of the Hiro COM class, a new one before each group of calls.
class AdaptadorHiro : public Adaptador, private ComandosConcentrador {
public:
    AdaptadorHiro(AmbienteAdaptador ambiente, Escrituracao escriturarPreco,
                  FabricaComunicacao fabrica = fabricaComunicacaoDelphi());

    void ConectarHiro();
    void AjustaCalendarioHiro();
    void ProcessarHiro();

    void conectar() override { ConectarHiro(); }
    void ajustarCalendario() override { AjustaCalendarioHiro(); }
    void processar() override { ProcessarHiro(); }

    // The pause after a storing attempt that was no duplicate.
    void definirPausaGravacao(std::chrono::milliseconds pausa) { pausaGravacao_ = pausa; }

private:
    // Replaces the current client object by a new one and returns it.
    TComunicacaoDelphi& novoCliente();

    ResultadoPreco alterarPreco(const RegistroComando& r) override;
    QString alterarPrecoNivel(const RegistroComando& r, int nivel) override;
    void lerEncerrante(const RegistroComando& r, double& valor) override;
    int fornecedor() const override { return IndiceConcentrador::HIRO; }

    // The fueling read: the fueling waiting in the concentrator (nullptr: none), shown
    // on Memo1 with its validated date, and every value read.
    std::shared_ptr<IAbastecimento> lerAbastecimento(LeituraHiro& lido);
    // Stores it and confirms it; true when it was quarantined (the next may be read).
    bool gravar(IAbastecimento& abastecimento, const LeituraHiro& lido);
    PerfilAdaptador perfil() const;
    void passoStatus();

    AmbienteAdaptador amb_;
    Escrituracao escriturarPreco_;
    FabricaComunicacao fabrica_;
    std::unique_ptr<TComunicacaoDelphi> cliente_;
    std::chrono::milliseconds pausaGravacao_{1000};
    CapturaAbastecimento captura_;
    StatusLeitura::Registro registroStatus_;
};
