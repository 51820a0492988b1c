#pragma once
#include "adapters/Adaptador.h"
#include "adapters/EstadoPosto.h"
#include "base/LogTela.h"
#include "base/MotivoFalha.h"
#include "command/FilaComandos.h"
#include "command/ServidorComandos.h"
#include "service/ConfiguracaoPosto.h"

#include <QObject>
#include <array>
#include <functional>
#include <memory>

class QTimer;
class Tdm;
class Temporizador;

// The station service without a window: its state, start and stop, the poll timer and
// the cycle it hands to the configured vendor's adapter, the connection check that
// gates it, the command server's lifetime and the version check at start. Everything
// runs on the thread that owns it (the main thread); it tells the world through its
// logs and signals, and whatever shows it (the window, the status page) only listens
// and calls.
class ServicoPosto : public QObject, public EstadoPosto {
    Q_OBJECT
public:
    enum class Estado { Parado, Iniciando, Rodando, Parando };
    Q_ENUM(Estado)

    explicit ServicoPosto(Tdm& dm, QObject* parent = nullptr);
    ~ServicoPosto() override;

    Tdm& dm;
    // The command queue, and the server that feeds it (stops before the queue goes).
    FilaComandos cdsEncerrante;
    ServidorComandos IdTCPServer1{dm, cdsEncerrante};
    Temporizador* Timer1 = nullptr;
    Temporizador* TimerMemoria = nullptr;
    // Next try of an automatic start that failed (ConfigGeral.ini [POSTO]
    // TEMPO_REINICIO_AUTOMATICO seconds, 30 by default).
    QTimer* TimerReinicioAutomatico = nullptr;
    LogTela logStatus;          // the status log MemoLog
    LogTela logAbastecimentos;  // the fueling log Memo1
    // Cause of the last failed connection check or settings read, written to
    // LogAutomacao.txt when it changes.
    MotivoFalha motivoConexao;

    // One adapter slot per vendor index (0 COMPANYTEC ... 4 VLTECH); empty = no adapter.
    std::array<std::unique_ptr<Adaptador>, 5> adaptadores;
    AmbienteAdaptador ambienteAdaptador();

    // The version check of each start (none: no check); may raise, and never keeps
    // the service from starting.
    std::function<void()> verificarAtualizacao;

    // The configuration page's settings, read anew by each start request.
    const ConfiguracaoPosto& configuracao() const { return configuracao_; }
    void CarregarConfiguracao();
    // The configuration page is open: an automatic start waits until it is saved.
    void definirConfigurando(bool sim) { configurando_ = sim; }

    Estado estado() const { return estado_; }
    bool rodando() const { return estado_ == Estado::Rodando; }
    // Vendor index of the settings (-1 outside the list) and its name.
    int concentrador() const;
    QString nomeConcentrador() const;

    // The start/stop button: a start while stopped, else a stop.
    void btnIniciarClick();
    void IniciarServico(const QString& acao);
    void ControlarServico(const QString& acao);
    void Timer1Timer();
    void VerificarConexao(const QString& modo);
    // The program's start: with "Auto Inicia", a start after the start pause that,
    // while it fails, is tried again.
    void partida();
    void IniciarAutomaticamente();
    void cancelarReinicioAutomatico();
    // The window's close was confirmed: no more ticks, the VLTech port closed.
    void PrepararFechamento();
    // Stop before the program ends without a question (SIGINT/SIGTERM, an installed update).
    void PararParaEncerrar();

    // The program's exit code (75 asks a supervisor for a restart after an update).
    int codigoSaida = 0;
    // Asks whatever runs the program to end it now, without a question.
    void encerrar();

signals:
    void estadoMudou(ServicoPosto::Estado estado);
    void configuracaoCarregada();
    // The start reached its end; the service runs.
    void servicoIniciado();
    void servicoParado();
    // After each poll tick; 'executado' when the gate let the cycle run.
    void cicloConcluido(bool executado, qint64 duracaoNs);
    void encerramentoPedido();

private:
    void iniciarServico();
    void pararServico();
    void prepararAdaptador(int vendedor);
    void fecharPortaVLTech();
    void TimerReinicioAutomaticoTimer();
    void mudarEstado(Estado novo);

    ConfiguracaoPosto configuracao_;
    LeituraConexao leituraConexao_;   // the connection check's, between ticks
    Estado estado_ = Estado::Parado;
    bool configurando_ = false;
};
