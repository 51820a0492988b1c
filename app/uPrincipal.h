#pragma once
#include "service/ServicoPosto.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTabWidget;
class AtualizacaoPrograma;

// The main window: pages, logs and tray icon over the station service. Its buttons
// call the service; its captions and logs follow the service's signals.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(ServicoPosto& servico, QWidget* parent = nullptr);
    ~TForm1() override;

    ServicoPosto& servico;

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
    QSystemTrayIcon* ctiPrincipal = nullptr;
    QMenu* pmMenu = nullptr;
    QAction* RestaurarAplicao1 = nullptr;
    QAction* SairdaAplicao1 = nullptr;

    bool vRestaura = false;

    // Configuration (page <-> ConfigGeral.ini "POSTO")
    void CarregarConfiguracao();
    void SalvarConfiguracao();
    void btnConfigurarClick();
    // Tray
    void MinimizarParaBandeja();
    void RestaurarDaBandeja();
    void AtualizarMenuBandeja();
    void pcPrincipalChange();
    // The start/stop button: the service starts or stops.
    void btnIniciarClick();
    // SIGINT/SIGTERM or an installed update: stop the service and close without asking.
    void encerrarSemPerguntar();
    // The update button, its questions and the download window over the update.
    void mostrarAtualizacao(AtualizacaoPrograma& atualizacao);

    // The window closed for good.
    bool encerrado() const { return encerrado_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* e) override;

private:
    QWidget* criarTopo();
    QWidget* criarPaginaStatus();
    QWidget* criarPaginaConfig();
    QWidget* criarPaginaLog();
    QWidget* criarRodape();
    void criarBandeja();
    // The page shows the settings the service read.
    void mostrarConfiguracao();
    void mostrarEstado(ServicoPosto::Estado estado);
    // The hidden "Dados" page: the medium in use and the adapter's link captions.
    void mostrarLigacao();

    void FormShow();
    bool FormCloseQuery();
    void ApplicationEvents1Minimize();
    void ctiPrincipalDblClick();
    void RestaurarAplicao1Click();
    bool EditPortaCOMKeyPress(QChar& Key);

    bool confirmado_ = false;
    bool encerrado_ = false;
};
