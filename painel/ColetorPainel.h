#pragma once
#include "painel/EstadoPainel.h"

#include <memory>
#include <mutex>

class AbastecimentosPendentes;
class QuadroPainel;
class ServicoPosto;
struct RegistroComando;

// Gathers the status page's state on the main thread, at the service's start and stop
// and after each poll tick, and publishes it. What it reads from the station database
// (BICOSAP, the fuelings stored since the last tick) it reads under the database lock
// the cycle has just let go; the page itself never takes it.
class ColetorPainel {
public:
    static constexpr int MaximoAbastecimentos = 50;
    static constexpr int MaximoComandos = 50;
    static constexpr int MaximoFalhas = 100;
    static constexpr int MaximoLacunas = 1000;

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
    void somarHoje(const EstadoPainel::Abastecimento& a);
    void lerArquivoPendentes();
    void lerFila(ServicoPosto& form);
    // Totalizer continuity: the gaps kept by the capture, the totalizers read by command
    // E against the nozzles' last rows, and the closings of today and yesterday.
    void verificarLeituras(ServicoPosto& form);
    void lerLacunas();
    void lerFechamentos(ServicoPosto& form);
    void publicar();

    QuadroPainel& quadro_;
    EstadoPainel e_;
    qint64 ultimoId_ = -1;   // -1: the last fuelings and today's are not read yet
    bool mapaLido_ = false;
    QMap<int, EstadoPainel::Posicao> mapa_;   // position -> its nozzles and product
    std::unique_ptr<AbastecimentosPendentes> pendentes_;

    std::mutex travaComandos_;
    QList<EstadoPainel::Comando> concluidos_;   // newest first, under travaComandos_
    QMap<QString, quint64> porResultado_;
    QList<QPair<QString, double>> leituras_;    // totalizers read by command E, under travaComandos_
    qint64 fechadoAte_ = -1;                    // the last fueling the closings count
    QDate fechadoEm_;
};
