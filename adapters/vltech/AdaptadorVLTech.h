#pragma once
#include "adapters/CicloAdaptador.h"
#include "adapters/vltech/dllvltech.h"
#include "station/Registros.h"

#include <functional>

// The VLTech concentrator adapter: the port, the clock and the poll cycle through the
// vendor library VLOne, which keeps its own connection settings.
class AdaptadorVLTech : public CicloAdaptador {
public:
    // The fixed waits of the link and of the command reads (ms); replaced by tests.
    using Espera = std::function<void(int ms)>;

    // 'pastaBiblioteca': where VLOne lies (empty = the executable's folder).
    AdaptadorVLTech(AmbienteAdaptador ambiente, Escrituracao escriturarPreco, QString pastaBiblioteca = {});

    void ConectarVLTech() { conectar(); }
    void AjustaCalendarioVLTech() { ajustarCalendario(); }
    void ProcessarVLTech() { processar(); }
    // Reads one stored fueling into 'a' and repairs it; the library's result (0 = read).
    int32_t ValidarAbastecimentoVLTech(TAbastecimento& a);
    // The channel's current data into 'e', untouched unless the result is 0.
    int32_t LerDadosAtuaisVLTech(uint8_t canal, TEncerrantes& e);

    void fecharPorta() override { dll_.VL_FechaPorta(); }

    void definirEspera(Espera espera) { esperar_ = std::move(espera); }

private:
    void abrirLink() override;
    QString nomeCalendario() const override { return QStringLiteral("VLTech"); }
    bool acertarRelogio() override { return dll_.VL_AcertaDataHora() == 0; }
    PerfilAdaptador perfil() override;
    // Reads, repairs and shows one fueling; one that stays without an amount is
    // deleted when marked invalid or repaired to the end (false: none to store).
    bool lerAbastecimento() override;
    // Stores it and deletes it from the concentrator.
    CapturaAbastecimento::Desfecho gravarLido(CapturaAbastecimento::Desfecho pendentes) override;
    void erroDeLeitura(const QString&) override {}   // the closing log step writes it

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
    void mostrar(const TAbastecimento& a, const QString& cartao);
    // The fueling is removed from the concentrator after its entry; errors are ignored.
    void apagarComRegistro(const QString& regra, const TAbastecimento& a);

    DllVLTech dll_;
    Espera esperar_;
    bool lido_ = false;   // this cycle's VL_LerDadosAbast handed out a fueling
    // The fueling just read, its card, and why it can never be stored as read.
    TAbastecimento abast_;
    QString cartao_;
    QString irrecuperavel_;
};
