#pragma once
#include "adapters/PassoComando.h"
#include "adapters/companytec/dllcompanytec.h"
#include "service/Adaptador.h"
#include "station/AbastecimentosPendentes.h"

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
    int fornecedor() const override { return Fornecedor::COMPANYTEC; }
    // A fueling read and not yet stored: in the pending file, or only in memory when
    // the file did not take it (id 0).
    struct Guardado {
        qint64 id = 0;
        CompanytecAbast abast;
        QString cartao;
    };
    // The fueling step: reads at most one fueling into 'lido' (the card apart), keeps
    // it in the pending file at once, and shows it on Memo1 with its validated date.
    // Nothing when Canal is "00". Raises, reading nothing, when the file is unusable.
    void lerAbastecimento(Guardado& lido);
    // Stores what earlier cycles read, oldest first; false when one of them is still
    // not stored (the rest wait behind it).
    bool gravarPendentes();
    // Stores one fueling; it leaves the pending file once stored, found stored, or
    // refused for good. False when it must be tried again.
    bool gravarGuardado(const Guardado& g);
    void esquecer(const Guardado& g);
    void passoStatus();

    AmbienteAdaptador amb_;
    Escrituracao escriturarPreco_;
    DllCompanytec dll_;
    std::chrono::milliseconds pausaRede_{500};
    AbastecimentosPendentes pendentes_;
    QList<Guardado> naMemoria_;
};
