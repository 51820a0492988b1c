// Service start, stop and poll cycle.
#include "service/ServicoPosto.h"

#include "base/ArquivoIni.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/PastaPosto.h"
#include "base/Plataforma.h"
#include "base/Regional.h"
#include "base/Temporizador.h"
#include "base/TemposServico.h"
#include "station/uDM.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

namespace {

constexpr int ReinicioAutomaticoPadraoS = 30;
// The status log is cleared at this size, as the fueling log is.
constexpr int LimiteLinhasLog = 1000;

// Seconds between the tries of a failed automatic start (ConfigGeral.ini [POSTO]
// TEMPO_REINICIO_AUTOMATICO), read at each use; a value that is no positive number
// gives the default.
int tempoReinicioAutomaticoMs()
{
    const ArquivoIni ini(PastaPosto::arquivo(QStringLiteral("ConfigGeral.ini")));
    const int s = ini.lerInteiro(QStringLiteral("POSTO"), QStringLiteral("TEMPO_REINICIO_AUTOMATICO"),
                                 ReinicioAutomaticoPadraoS);
    return (s > 0 && s <= 86400 ? s : ReinicioAutomaticoPadraoS) * 1000;
}

bool temAdaptador(int vendedor)
{
    return vendedor == 0 || vendedor == 3 || vendedor == 4;
}

QString nomeProtocolo(int vendedor)
{
    switch (vendedor) {
    case 0: return QStringLiteral("Companytec");
    case 3: return QStringLiteral("Hiro");
    default: return QStringLiteral("VLTech");
    }
}

// COM ports are numbered 1 to 255; a larger number would reach the vendor library cut to
// 8 bits and open another port (99999 opens COM159).
int portaSerial(const QString& texto)
{
    const int porta = Regional::lerInteiro(texto);
    if (porta < 1 || porta > 255)
        throw Erro(QStringLiteral("Porta COM %1 inválida: use um número de 1 a 255").arg(porta));
    return porta;
}

QString textoErroConexao(int vendedor)
{
    return vendedor == 0 ? QStringLiteral("- Erro ao ConectarCompanyTec: ")
                         : QStringLiteral("- Erro ao Conectar VLTech: ");
}

}

ServicoPosto::ServicoPosto(Tdm& dm_, QObject* parent) : QObject(parent), dm(dm_)
{
    Timer1 = new Temporizador(TemposServico::atual().intervaloCicloMs, this);
    connect(Timer1, &Temporizador::timeout, this, [this] { protegido([this] { Timer1Timer(); }); });
    TimerMemoria = new Temporizador(600000, this);
    connect(TimerMemoria, &Temporizador::timeout, this, [] { Plataforma::aparaMemoria(); });
    TimerReinicioAutomatico = new QTimer(this);
    TimerReinicioAutomatico->setSingleShot(true);
    connect(TimerReinicioAutomatico, &QTimer::timeout, this,
            [this] { protegido([this] { TimerReinicioAutomaticoTimer(); }); });
    logStatus.definirLimite(LimiteLinhasLog);
}

ServicoPosto::~ServicoPosto()
{
    // The server's threads look nozzles up in the station database: they end first.
    IdTCPServer1.desativar();
}

template <class F>
void ServicoPosto::protegido(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        LogAutomacao::erroNaoTratado(mensagemDe(e));
    } catch (...) {
        LogAutomacao::erroNaoTratado(QStringLiteral("Erro desconhecido"));
    }
}

AmbienteAdaptador ServicoPosto::ambienteAdaptador()
{
    return {*this, dm, cdsEncerrante, logAbastecimentos};
}

void ServicoPosto::CarregarConfiguracao()
{
    configuracao_ = ConfiguracaoPosto::ler(motivoConexao);
    emit configuracaoCarregada();
}

int ServicoPosto::concentrador() const
{
    return ::nomeConcentrador(configuracao_.concentrador).isEmpty() ? -1 : configuracao_.concentrador;
}

QString ServicoPosto::nomeConcentrador() const
{
    return ::nomeConcentrador(configuracao_.concentrador);
}

void ServicoPosto::mudarEstado(Estado novo)
{
    if (estado_ == novo)
        return;
    estado_ = novo;
    emit estadoMudou(novo);
}

void ServicoPosto::btnIniciarClick()
{
    protegido([this] {
        const bool parado = estado_ == Estado::Parado;
        CarregarConfiguracao();
        IniciarServico(parado ? QStringLiteral("I") : QStringLiteral("P"));
    });
}

void ServicoPosto::partida()
{
    CarregarConfiguracao();
    if (!configuracao_.autoInicia)
        return;
    QThread::msleep(TemposServico::atual().pausaInicioMs);
    IniciarAutomaticamente();
}

void ServicoPosto::IniciarAutomaticamente()
{
    btnIniciarClick();
    // A station that boots before its database or gate server answers starts as soon
    // as they do; the connection check writes each new cause to LogAutomacao.txt.
    if (estado_ != Estado::Parado || !configuracao_.autoInicia)
        return;
    const int ms = tempoReinicioAutomaticoMs();
    logStatus.adicionarComHora(QStringLiteral(" - Início Automático: nova tentativa em %1 segundos...").arg(ms / 1000),
                               LogTela::Preto);
    TimerReinicioAutomatico->start(ms);
}

void ServicoPosto::cancelarReinicioAutomatico()
{
    TimerReinicioAutomatico->stop();
}

void ServicoPosto::TimerReinicioAutomaticoTimer()
{
    if (estado_ != Estado::Parado)
        return;
    // The configuration page is open: try once the operator has saved it.
    if (configurando_) {
        TimerReinicioAutomatico->start(tempoReinicioAutomaticoMs());
        return;
    }
    IniciarAutomaticamente();
}

void ServicoPosto::IniciarServico(const QString& acao)
{
    if (acao != QLatin1String("I")) {
        ControlarServico(QStringLiteral("P"));
        return;
    }
    logStatus.limpar();
    logStatus.adicionarComHora(QStringLiteral(" - Inicializando..."), LogTela::Preto);
    VerificarConexao(QStringLiteral("I"));
    ControlarServico(vConctado == QLatin1String("S") ? QStringLiteral("I") : QStringLiteral("P"));
}

void ServicoPosto::ControlarServico(const QString& acao)
{
    if (acao == QLatin1String("I"))
        iniciarServico();
    else
        pararServico();
}

void ServicoPosto::iniciarServico()
{
    const Estado antes = estado_;
    mudarEstado(Estado::Iniciando);
    try {
        logStatus.adicionarComHora(QStringLiteral(" - Inicializado Serviço do Posto ..."), LogTela::Preto);
        // A server left listening by a start that failed half-way stays as it is.
        IdTCPServer1.ativar(QHostAddress(QStringLiteral("127.0.0.1")), TemposServico::atual().portaComandos);
        if (!IdTCPServer1.ativo()) {
            mudarEstado(antes);
            return;
        }
        {
            auto lk = dm.travar();
            dm.sqlBicosStatus.fechar();
            dm.sqlBicosStatus.abrir();
        }
        Timer1->setInterval(TemposServico::atual().intervaloCicloMs);
        Timer1->start();
        TimerMemoria->start();
        if (verificarAtualizacao)
            verificarAtualizacao();
        logStatus.adicionarComHora(QStringLiteral(" - Serviço do Posto Inicializado..."), LogTela::Verde);

        const int vendedor = concentrador();
        if (temAdaptador(vendedor))
            prepararAdaptador(vendedor);
        mudarEstado(Estado::Rodando);
        emit servicoIniciado();
    } catch (const std::exception& e) {
        // What was already done stays done; the service counts as stopped.
        mudarEstado(antes);
        logStatus.limpar();
        logStatus.adicionarComHora(QStringLiteral(" - Erro ao Iniciar o Serviço...") + mensagemDe(e),
                                   LogTela::Vermelho);
        motivoConexao.falhou(QStringLiteral(" - Erro ao Iniciar o Serviço...") + mensagemDe(e));
    }
}

void ServicoPosto::prepararAdaptador(int vendedor)
{
    vTipo = QString::number(vendedor);

    vIP.clear();
    vPorta = 0;
    vPortaUSB.clear();
    QString meio;
    QString valor;
    switch (configuracao_.comunicacao) {
    case 0:
        vIP = configuracao_.ip;
        meio = QStringLiteral(" IP ");
        valor = vIP;
        break;
    case 1:
        vPorta = portaSerial(configuracao_.portaCom);
        meio = QStringLiteral(" COM ");
        valor = QString::number(vPorta);
        break;
    case 2:
        vPortaUSB = configuracao_.usb;
        meio = QStringLiteral(" USB ");
        valor = vPortaUSB;
        break;
    }
    pIdentFid = configuracao_.identFid ? QStringLiteral("S") : QStringLiteral("N");
    vIdentFid = pIdentFid == QLatin1String("S");
    LabelIP = QStringLiteral("...");
    LabelPorta = QStringLiteral("...");

    Adaptador* adaptador = adaptadores[vendedor].get();
    const int primeiroCiclo = TemposServico::atual().primeiroCicloMs;
    try {
        if (adaptador)
            adaptador->conectar();
        logStatus.adicionarComHora(QStringLiteral(" - Protocolo ") + nomeProtocolo(vendedor) + meio + valor
                                       + QStringLiteral(" ..."),
                                   LogTela::Azul);
        Timer1->setInterval(primeiroCiclo);
    } catch (const std::exception& e) {
        logAbastecimentos.adicionarComHora(textoErroConexao(vendedor) + mensagemDe(e));
    }
    try {
        if (adaptador)
            adaptador->ajustarCalendario();
        Timer1->setInterval(primeiroCiclo);
    } catch (const std::exception& e) {
        logAbastecimentos.adicionarComHora(QStringLiteral("- Erro ao Ajustar Calendário: ") + mensagemDe(e));
    }
}

void ServicoPosto::fecharPortaVLTech()
{
    if (concentrador() != 4 || !adaptadores[4])
        return;
    // A port that cannot be closed (no VLOne library) must neither leave the service
    // half running nor keep the program from ending.
    try {
        adaptadores[4]->fecharPorta();
    } catch (const std::exception& e) {
        LogAutomacao::erroNaoTratado(mensagemDe(e));
    }
}

void ServicoPosto::pararServico()
{
    const Estado antes = estado_;
    mudarEstado(Estado::Parando);
    // A stop that fails half-way leaves the service as it stood.
    auto restaurar = qScopeGuard([this, antes] { mudarEstado(antes); });
    Timer1->setInterval(0);
    Timer1->stop();
    TimerMemoria->stop();
    fecharPortaVLTech();
    IdTCPServer1.desativar();
    {
        auto lk = dm.travar();
        dm.sqlBicosStatus.fechar();
    }
    dm.RESTDataBase.desativar();
    {
        auto lk = dm.travar();
        dm.Conexao.desconectar();
    }
    logStatus.adicionarComHora(QStringLiteral(" - Serviço do Posto Parado..."), LogTela::Vermelho);
    restaurar.dismiss();
    mudarEstado(Estado::Parado);
    emit servicoParado();
}

void ServicoPosto::Timer1Timer()
{
    QElapsedTimer duracao;
    duracao.start();
    // Whoever watches the ticks gets the outcome, whatever it was.
    const auto publicar = qScopeGuard([&] { emit cicloConcluido(vBancoAtivo, duracao.nsecsElapsed()); });
    VerificarConexao(QStringLiteral("A"));
    if (!vBancoAtivo)
        return;
    // No tick may fire while the cycle runs; the next one is counted from its end.
    Timer1->setInterval(0);
    const auto retomar = qScopeGuard([this] { Timer1->setInterval(TemposServico::atual().intervaloCicloMs); });
    const int vendedor = concentrador();
    if (Adaptador* adaptador = vendedor >= 0 ? adaptadores[vendedor].get() : nullptr)
        adaptador->processar();
}

void ServicoPosto::PararParaEncerrar()
{
    cancelarReinicioAutomatico();
    if (estado_ != Estado::Parado)
        ControlarServico(QStringLiteral("P"));
}

void ServicoPosto::PrepararFechamento()
{
    Timer1->stop();
    Timer1->setInterval(0);
    fecharPortaVLTech();
}

void ServicoPosto::encerrar()
{
    emit encerramentoPedido();
}
