// Service start, stop and poll cycle of the main window.
#include "app/uPrincipal.h"

#include "app/AplicacaoPosto.h"
#include "app/Imagens.h"
#include "base/ArquivoIni.h"
#include "base/Erro.h"
#include "base/LogTela.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"
#include "base/TemposServico.h"
#include "base/Temporizador.h"
#include "painel/PainelStatus.h"
#include "station/uDM.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>

namespace {

const QString Iniciar = QStringLiteral("Iniciar");
constexpr int ReinicioAutomaticoPadraoS = 30;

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

AmbienteAdaptador TForm1::ambienteAdaptador()
{
    return {*this, dm, *logAbastecimentos, *Timer1, *LabelPorta, *LabelIP};
}

void TForm1::btnIniciarClick()
{
    // A termination signal taken meanwhile (the start lets the window repaint) is
    // carried out once the start has ended.
    emOperacao_ = true;
    const auto fim = qScopeGuard([this] { terminarOperacao(); });
    CarregarConfiguracao();
    IniciarServico(btnIniciar->text() == Iniciar ? QStringLiteral("I") : QStringLiteral("P"));
}

void TForm1::IniciarAutomaticamente()
{
    btnIniciarClick();
    // A station that boots before its database or gate server answers starts as soon
    // as they do; the connection check writes each new cause to LogAutomacao.txt.
    if (btnIniciar->text() != Iniciar || !chkAutoInicia->isChecked() || encerramentoPendente_ || encerrado())
        return;
    const int ms = tempoReinicioAutomaticoMs();
    logStatus->adicionarComHora(QStringLiteral(" - Início Automático: nova tentativa em %1 segundos...").arg(ms / 1000),
                                LogTela::Preto);
    TimerReinicioAutomatico->start(ms);
}

void TForm1::TimerReinicioAutomaticoTimer()
{
    if (btnIniciar->text() != Iniciar)
        return;
    // The configuration page is open: try once the operator has saved it.
    if (btnConfigurar->text() != QLatin1String("Configurar")) {
        TimerReinicioAutomatico->start(tempoReinicioAutomaticoMs());
        return;
    }
    IniciarAutomaticamente();
}

void TForm1::IniciarServico(const QString& acao)
{
    if (acao != QLatin1String("I")) {
        ControlarServico(QStringLiteral("P"));
        return;
    }
    logStatus->limpar();
    logStatus->adicionarComHora(QStringLiteral(" - Inicializando..."), LogTela::Preto);
    VerificarConexao(QStringLiteral("I"));
    ControlarServico(vConctado == QLatin1String("S") ? QStringLiteral("I") : QStringLiteral("P"));
}

void TForm1::ControlarServico(const QString& acao)
{
    if (acao == QLatin1String("I"))
        iniciarServico();
    else
        pararServico();
}

void TForm1::iniciarServico()
{
    try {
        logStatus->adicionarComHora(QStringLiteral(" - Inicializado Serviço do Posto ..."), LogTela::Preto);
        // A server left listening by a start that failed half-way stays as it is.
        dm.IdTCPServer1.ativar(QHostAddress(QStringLiteral("127.0.0.1")), TemposServico::atual().portaComandos);
        if (!dm.IdTCPServer1.ativo())
            return;
        {
            auto lk = dm.travar();
            dm.sqlBicosStatus.fechar();
            dm.sqlBicosStatus.abrir();
        }
        Timer1->setInterval(TemposServico::atual().intervaloCicloMs);
        Timer1->start();
        TimerMemoria->start();
        VerificarAtualizacao();
        logStatus->adicionarComHora(QStringLiteral(" - Serviço do Posto Inicializado..."), LogTela::Verde);

        const int vendedor = concentrador();
        if (temAdaptador(vendedor))
            prepararAdaptador(vendedor);

        if (painel)
            painel->servicoIniciado(*this);
        pcPrincipal->setTabVisible(pcPrincipal->indexOf(tabLog), true);
        btnConfigurar->setEnabled(false);
        btnIniciar->setText(QStringLiteral("Parar"));
        btnIniciar->setIcon(imagemBotao(3));
        QApplication::processEvents();
    } catch (const std::exception& e) {
        logStatus->limpar();
        logStatus->adicionarComHora(QStringLiteral(" - Erro ao Iniciar o Serviço...") + mensagemDe(e),
                                    LogTela::Vermelho);
        motivoConexao.falhou(QStringLiteral(" - Erro ao Iniciar o Serviço...") + mensagemDe(e));
    }
}

void TForm1::prepararAdaptador(int vendedor)
{
    ExecutandoComando = false;
    Funcionando = true;
    Contador = 0;
    vTipo = QString::number(vendedor);
    dm.FConcentrador = vendedor;

    vIP.clear();
    vPorta = 0;
    vPortaUSB.clear();
    QString meio;
    QString valor;
    switch (cbxComunicacao->currentIndex()) {
    case 0:
        vIP = EditIPConfig->text();
        meio = QStringLiteral(" IP ");
        valor = vIP;
        break;
    case 1:
        vPorta = portaSerial(EditPortaCOM->text());
        meio = QStringLiteral(" COM ");
        valor = QString::number(vPorta);
        break;
    case 2:
        vPortaUSB = EditUSB->text();
        meio = QStringLiteral(" USB ");
        valor = vPortaUSB;
        break;
    }
    pIdentFid = chkIdentfid->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
    vIdentFid = pIdentFid == QLatin1String("S");

    // The hidden "Dados" page: its address field shows the medium in use.
    const QString nenhum = QStringLiteral("NENHUM");
    EditPorta->setText(vPorta != 0 && vIP.isEmpty() ? QStringLiteral("COM") + QString::number(vPorta) : nenhum);
    EditIP->setText(!vIP.isEmpty() ? vIP : !vPortaUSB.isEmpty() ? vPortaUSB : nenhum);
    LabelIP->setText(QStringLiteral("..."));
    LabelPorta->setText(QStringLiteral("..."));

    Adaptador* adaptador = adaptadores[vendedor].get();
    try {
        if (adaptador)
            adaptador->conectar(false);
        logStatus->adicionarComHora(QStringLiteral(" - Protocolo ") + nomeProtocolo(vendedor) + meio + valor
                                        + QStringLiteral(" ..."),
                                    LogTela::Azul);
        Timer1->setInterval(TemposServico::atual().primeiroCicloMs);
    } catch (const std::exception& e) {
        logAbastecimentos->adicionarComHora(textoErroConexao(vendedor) + mensagemDe(e));
    }
    try {
        if (adaptador)
            adaptador->ajustarCalendario();
        Timer1->setInterval(TemposServico::atual().primeiroCicloMs);
    } catch (const std::exception& e) {
        logAbastecimentos->adicionarComHora(QStringLiteral("- Erro ao Ajustar Calendário: ") + mensagemDe(e));
    }
}

void TForm1::pararServico()
{
    Timer1->setInterval(0);
    Timer1->stop();
    TimerMemoria->stop();
    if (concentrador() == 4 && adaptadores[4]) {
        // A port that cannot be closed (no VLOne library) must not leave the service half running.
        try {
            adaptadores[4]->fecharPorta();
        } catch (const std::exception& e) {
            AplicacaoPosto::ApplicationEvents1Exception(mensagemDe(e));
        }
    }
    dm.IdTCPServer1.desativar();
    {
        auto lk = dm.travar();
        dm.sqlBicosStatus.fechar();
    }
    dm.RESTDataBase.desativar();
    {
        auto lk = dm.travar();
        dm.Conexao.desconectar();
    }
    logStatus->adicionarComHora(QStringLiteral(" - Serviço do Posto Parado..."), LogTela::Vermelho);
    if (painel)
        painel->servicoParado(*this);
    pcPrincipal->setTabVisible(pcPrincipal->indexOf(tabLog), false);
    btnConfigurar->setEnabled(true);
    btnIniciar->setText(Iniciar);
    btnIniciar->setIcon(imagemBotao(2));
}

void TForm1::Timer1Timer()
{
    QElapsedTimer duracao;
    duracao.start();
    // The status page gets the tick's outcome, whatever it was.
    const auto publicar = qScopeGuard([&] {
        if (painel)
            painel->cicloConcluido(*this, vBancoAtivo, duracao.nsecsElapsed());
    });
    VerificarConexao(QStringLiteral("A"));
    if (vBancoAtivo) {
        // No tick may fire while the cycle runs; the next one is counted from its end.
        Timer1->setInterval(0);
        Adaptador* adaptador = concentrador() >= 0 && concentrador() < int(adaptadores.size())
                                   ? adaptadores[concentrador()].get()
                                   : nullptr;
        try {
            if (adaptador)
                adaptador->processar();
        } catch (...) {
            Timer1->setInterval(TemposServico::atual().intervaloCicloMs);
            throw;  // on to the application's error handler
        }
        Timer1->setInterval(TemposServico::atual().intervaloCicloMs);
    }
    Funcionando = false;
}

void TForm1::PararParaEncerrar()
{
    if (btnIniciar->text() != Iniciar)
        ControlarServico(QStringLiteral("P"));
}
