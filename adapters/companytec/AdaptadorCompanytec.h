#pragma once
#include "adapters/PassoComando.h"
#include "adapters/companytec/dllcompanytec.h"
#include "service/Adaptador.h"

#include <chrono>

// The Companytec concentrator adapter: the link, the clock and the poll cycle, all
// through the vendor library COMPANYTEC.
class AdaptadorCompanytec : public Adaptador, private ComandosConcentrador {
public:
    // 'pastaBiblioteca': where COMPANYTEC lies (empty = the executable's folder).
    AdaptadorCompanytec(AmbienteAdaptador ambiente, Escrituracao escriturarPreco, QString pastaBiblioteca = {});

    void ConectarCompanyTec(bool COMANDO);
    void AjustaCalendario();
    void ProcessarCompanyTec();

    void conectar(bool COMANDO) override { ConectarCompanyTec(COMANDO); }
    void ajustarCalendario() override { AjustaCalendario(); }
    void processar() override { ProcessarCompanyTec(); }

    // The pause between closing and reopening a network link.
    void definirPausaRede(std::chrono::milliseconds pausa) { pausaRede_ = pausa; }

private:
    ResultadoPreco alterarPreco(const RegistroComando& r) override;
    QString alterarPrecoNivel(const RegistroComando& r, int nivel) override;
    void lerEncerrante(const RegistroComando& r, double& valor) override;
    // The fueling step: reads at most one fueling into 'lido' (the card apart) and
    // shows it on Memo1 with its validated date. Nothing when Canal is "00".
    void lerAbastecimento(CompanytecAbast& lido, QString& cartao);
    void passoStatus();

    AmbienteAdaptador amb_;
    Escrituracao escriturarPreco_;
    DllCompanytec dll_;
    std::chrono::milliseconds pausaRede_{500};
};
