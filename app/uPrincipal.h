#pragma once
#include "adapters/Adaptador.h"
#include "adapters/EstadoPosto.h"
#include "base/MotivoFalha.h"

#include <QWidget>
#include <array>
#include <memory>

class LogTela;
class PainelStatus;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class Temporizador;
class Tdm;
class TdmAtualiza;

// The main window: pages, logs, tray icon and the run-time state of the service.
// The service's operations (btnIniciarClick ... Timer1Timer, VerificarConexao) are
// defined with the service, the window's own handlers with the window.
class TForm1 : public QWidget, public EstadoPosto {
    Q_OBJECT
public:
    explicit TForm1(Tdm& dm, QWidget* parent = nullptr);
    ~TForm1() override;

    Tdm& dm;
    // The update data module, created after the window (none: no version check).
    TdmAtualiza* dmAtualiza = nullptr;
    // Option --atualizar: a newer version found is installed without asking.
    bool atualizarSemPerguntar = false;
    // Option --supervisionado: a supervisor restarts the program after an update.
    bool supervisionado = false;
    // Exit code that asks a supervisor for a restart (an update was installed).
    static constexpr int CodigoReiniciar = 75;
    // The status page, told of the service's start and stop and of each tick (none: no page).
    PainelStatus* painel = nullptr;

    // Top bar
    QWidget* pnlTopo = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* LabelTitulo = nullptr;
    QPushButton* btnAtualiza = nullptr;
    QPushButton* btnAjuda = nullptr;
    QPushButton* btnMinimizar = nullptr;
    QPushButton* btnFechar = nullptr;
    // Pages
    QTabWidget* pcPrincipal = nullptr;
    QWidget* tabStatus = nullptr;
    QWidget* TabConfig = nullptr;
    QWidget* tabLog = nullptr;
    QPlainTextEdit* MemoLog = nullptr;   // status log box
    QTabWidget* co = nullptr;            // inner pages of the log page
    QWidget* TabSheet1 = nullptr;        // "Dados", never shown
    QWidget* TabSheet2 = nullptr;        // "Log"
    QLineEdit* EditPorta = nullptr;
    QLineEdit* EditIP = nullptr;
    QLabel* LabelPorta = nullptr;
    QLabel* LabelIP = nullptr;
    QPushButton* BitBtn1 = nullptr;      // "Fechar Aplicação"
    QPushButton* BitBtn2 = nullptr;      // "Minimizar Aplicação"
    QPlainTextEdit* Memo1 = nullptr;     // fueling log box
    // Configuration page
    QComboBox* cbxConcentrador = nullptr;
    QComboBox* cbxComunicacao = nullptr;
    QSpinBox* EditDecimal = nullptr;
    QLineEdit* EditPortaCOM = nullptr;
    QLineEdit* EditIPConfig = nullptr;
    QLineEdit* EditUSB = nullptr;
    QCheckBox* chkIdentfid = nullptr;
    QCheckBox* chkAutoInicia = nullptr;
    // Bottom bar
    QPushButton* btnIniciar = nullptr;
    QPushButton* btnConfigurar = nullptr;
    // Without a window
    Temporizador* Timer1 = nullptr;
    Temporizador* TimerMemoria = nullptr;
    // Next try of an automatic start that failed (ConfigGeral.ini [POSTO]
    // TEMPO_REINICIO_AUTOMATICO seconds, 30 by default).
    QTimer* TimerReinicioAutomatico = nullptr;
    QSystemTrayIcon* ctiPrincipal = nullptr;
    QMenu* pmMenu = nullptr;
    QAction* RestaurarAplicao1 = nullptr;
    QAction* SairdaAplicao1 = nullptr;

    // The two on-screen logs over MemoLog and Memo1.
    LogTela* logStatus = nullptr;
    LogTela* logAbastecimentos = nullptr;

    bool vRestaura = false;
    // Cause of the last failed connection check or settings read, written to
    // LogAutomacao.txt when it changes.
    MotivoFalha motivoConexao;

    // One adapter slot per vendor index (0 COMPANYTEC ... 4 VLTECH); empty = no adapter.
    std::array<std::unique_ptr<Adaptador>, 5> adaptadores;
    AmbienteAdaptador ambienteAdaptador();
    // Vendor index of the configuration page (-1 when nothing is selected).
    int concentrador() const;

    // Configuration (page <-> ConfigGeral.ini "POSTO")
    void CarregarConfiguracao();
    void SalvarConfiguracao();
    void btnConfigurarClick();
    // Tray
    void MinimizarParaBandeja();
    void RestaurarDaBandeja();
    void AtualizarMenuBandeja();
    void pcPrincipalChange();

    // Service (defined with the service)
    void btnIniciarClick();
    void IniciarServico(const QString& acao);
    void ControlarServico(const QString& acao);
    void Timer1Timer();
    void VerificarConexao(const QString& modo);
    // Update (defined with the update)
    void VerificarAtualizacao();
    void btnAtualizaClick();
    // Stop before the program ends without a question (SIGINT/SIGTERM, an installed update).
    void PararParaEncerrar();
    // "Auto Inicia": a start that, while it fails, is tried again.
    void IniciarAutomaticamente();

    // The window closed for good, and the program's exit code.
    bool encerrado() const { return encerrado_; }
    int codigoSaida() const { return codigoSaida_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* e) override;

private:
    // Service steps (defined with the service)
    void iniciarServico();
    void pararServico();
    void prepararAdaptador(int vendedor);
    void TimerReinicioAutomaticoTimer();
    // The options of the program an update starts: station folder, --atualizar, --reinicio.
    QStringList argumentosReinicio() const;
    QWidget* criarTopo();
    QWidget* criarPaginaStatus();
    QWidget* criarPaginaConfig();
    QWidget* criarPaginaLog();
    QWidget* criarRodape();
    void criarBandeja();

    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void ApplicationEvents1Minimize();
    void ctiPrincipalDblClick();
    void RestaurarAplicao1Click();
    bool EditPortaCOMKeyPress(QChar& Key);
    // SIGINT/SIGTERM or an installed update: stop the service and close without asking.
    void encerrarSemPerguntar();
    // End of a start or stop request: a termination asked for meanwhile goes ahead.
    void terminarOperacao();

    bool confirmado_ = false;
    bool encerrado_ = false;
    int codigoSaida_ = 0;
    bool atualizacaoPendente_ = false;  // --atualizar found a version during a start
    bool emOperacao_ = false;           // a start or stop request is running
    bool encerramentoPendente_ = false; // a termination signal came during it
};
