#pragma once
#include "painel/EstadoPainel.h"

#include <memory>
#include <mutex>
#include <optional>

class AbastecimentosPendentes;
class QuadroPainel;
class ServicoPosto;
struct RegistroComando;

// Gathers the status page's state on the main thread, at the service's start and stop
// and after each poll tick while the page was asked for in the last PedidoRecenteMs,
// and publishes it. The nozzle words come from the adapter's memory; what it reads from
// the station database (the fuelings stored since) and the spool file it reads only
// when the cycle changed them, under the database lock the cycle has just let go; the
// page itself never takes it.
class ColetorPainel {
public:
    static constexpr int MaximoAbastecimentos = 50;
    static constexpr int MaximoComandos = 50;
    static constexpr int MaximoFalhas = 100;
    static constexpr int MaximoLacunas = 1000;
    static constexpr qint64 PedidoRecenteMs = 30000;

    explicit ColetorPainel(QuadroPainel& quadro);
    ~ColetorPainel();

    void servicoIniciado(ServicoPosto& form);
    void servicoParado(ServicoPosto& form);
    void cicloConcluido(ServicoPosto& form, bool executado, qint64 duracaoNs);
    // A command the queue completed; any thread.
    void comandoConcluido(const RegistroComando& r);

private:
    void lerLigacoes(ServicoPosto& form);
    void mudar(EstadoPainel::Tipo tipo, bool ativo, const QString& causa);
    void lerMapa(ServicoPosto& form);
    void lerBanco(ServicoPosto& form);
    // BICOSAP's words as the adapter wrote them; false when it keeps none.
    bool lerStatusDaMemoria(ServicoPosto& form);
    void lerStatusDoBanco(ServicoPosto& form);
    void lerAbastecimentos(ServicoPosto& form);
    void somarHoje(const EstadoPainel::Abastecimento& a);
    void lerArquivoPendentes();
    void lerFila(ServicoPosto& form);
    // Totalizer continuity: the gaps the capture and command E found, and the closings
    // of today and yesterday.
    void lerLacunas();
    void lerFechamentos(ServicoPosto& form);
    void publicar();

    QuadroPainel& quadro_;
    EstadoPainel e_;
    qint64 ultimoId_ = -1;   // -1: the last fuelings and today's are not read yet
    quint64 insercoesLidas_ = 0;   // QryInsertAb's runs when the fuelings were last read
    QString marcaPendentes_;   // the spool file as last read (sizes and times)
    bool mapaLido_ = false;
    QMap<int, EstadoPainel::Posicao> mapa_;   // position -> its nozzles and product
    std::unique_ptr<AbastecimentosPendentes> pendentes_;

    std::mutex travaComandos_;
    QList<EstadoPainel::Comando> concluidos_;   // newest first, under travaComandos_
    QMap<QString, quint64> porResultado_;
    std::optional<quint64> lacunasLidas_;       // the continuity's changes when the gaps were read
    qint64 fechadoAte_ = -1;                    // the last fueling the closings count
    QDate fechadoEm_;
};
