#pragma once
#include "adapters/CapturaAbastecimento.h"
#include "adapters/PassoComando.h"
#include "adapters/vltech/dllvltech.h"
#include "adapters/Adaptador.h"
#include "station/Registros.h"

#include <functional>

// The VLTech concentrator adapter: the port, the clock and the poll cycle through the
// vendor library VLOne, which keeps its own connection settings.
class AdaptadorVLTech : public Adaptador, private ComandosConcentrador {
public:
    // The fixed waits of the link and of the command reads (ms); replaced by tests.
    using Espera = std::function<void(int ms)>;

    // 'pastaBiblioteca': where VLOne lies (empty = the executable's folder).
    AdaptadorVLTech(AmbienteAdaptador ambiente, Escrituracao escriturarPreco, QString pastaBiblioteca = {});

    void ConectarVLTech();
    void AjustaCalendarioVLTech();
    void ProcessarVLTech();
    // Reads one stored fueling into 'a' and repairs it; the library's result (0 = read).
    int32_t ValidarAbastecimentoVLTech(TAbastecimento& a);
    // The channel's current data into 'e', untouched unless the result is 0.
    int32_t LerDadosAtuaisVLTech(uint8_t canal, TEncerrantes& e);

    void conectar() override { ConectarVLTech(); }
    void ajustarCalendario() override { AjustaCalendarioVLTech(); }
    void processar() override { ProcessarVLTech(); }
    void fecharPorta() override { dll_.VL_FechaPorta(); }

    void definirEspera(Espera espera) { esperar_ = std::move(espera); }

private:
    ResultadoPreco alterarPreco(const RegistroComando& r) override;
    QString alterarPrecoNivel(const RegistroComando& r, int nivel) override;
    void lerEncerrante(const RegistroComando& r, double& valor) override;
    int fornecedor() const override { return IndiceConcentrador::VLTECH; }

    // Up to six current-data reads, a wait after each failed one.
    void lerComTentativas(uint8_t canal, TEncerrantes& e);
    // The unit price of a fueling string without one. Raises AbastecimentoIrrecuperavel
    // when there is none anywhere.
    double precoManual(const TAbastecimento& a);
    // A kept fueling (sent back by the installer) read and repaired again.
    AbastecimentoLido converter(const QByteArray& dados);
    PerfilAdaptador perfil();
    // The fueling step of one fueling; true when it was quarantined (the next may be read).
    bool lerEGravar(QString& status);
    void mostrar(const TAbastecimento& a, const QString& cartao);
    // The fueling is removed from the concentrator after its entry; errors are ignored.
    void apagarComRegistro(const QString& regra, const TAbastecimento& a);

    AmbienteAdaptador amb_;
    Escrituracao escriturarPreco_;
    DllVLTech dll_;
    Espera esperar_;
    bool lido_ = false;   // this cycle's VL_LerDadosAbast handed out a fueling
    CapturaAbastecimento captura_;
    StatusLeitura::Registro registroStatus_;
};
