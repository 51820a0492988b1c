// The main window's own parts: pages, tray, configuration page, show and close.
#include "app/uPrincipal.h"

#include "app/AplicacaoPosto.h"
#include "app/EncerramentoPorSinal.h"
#include "app/Imagens.h"
#include "app/MyUtil.h"
#include "app/uFormSenha.h"
#include "base/ArquivoIni.h"
#include "base/Erro.h"
#include "base/LogTela.h"
#include "base/PastaPosto.h"
#include "base/TemposServico.h"
#include "station/uDM.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyleOptionTab>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include "base/Temporizador.h"
#include <QVBoxLayout>
#include <QWindow>
#include <limits>
#include <utility>

namespace {

// Tabs on the left side, 130 x 35, with their captions written across.
class EstiloAbasLaterais : public QProxyStyle {
public:
    // Every tab gets the same 130 × 35 size whatever its caption, so the west-side bar is a column
    // of fixed width.
    QSize sizeFromContents(ContentsType tipo, const QStyleOption* opcao, const QSize& tamanho,
                           const QWidget* w) const override
    {
        if (tipo == CT_TabBarTab)
            return {130, 35};
        return QProxyStyle::sizeFromContents(tipo, opcao, tamanho, w);
    }
    void drawControl(ControlElement elemento, const QStyleOption* opcao, QPainter* p,
                     const QWidget* w) const override
    {
        // An empty rect comes from a tab hidden with setTabVisible. FormShow hides the
        // configuration tab, yet btnConfigurarClick makes its page current.
        const bool aba = elemento == CE_TabBarTab || elemento == CE_TabBarTabShape || elemento == CE_TabBarTabLabel;
        // The current page may have a hidden tab (configuration mode): draw nothing for it.
        if (aba && opcao->rect.isEmpty())
            return;
        // Drawing the label as if on a north tab keeps the caption horizontal inside the side tab.
        if (elemento == CE_TabBarTabLabel) {
            if (const auto* aba = qstyleoption_cast<const QStyleOptionTab*>(opcao)) {
                QStyleOptionTab deitada(*aba);
                deitada.shape = QTabBar::RoundedNorth;
                QProxyStyle::drawControl(elemento, &deitada, p, w);
                return;
            }
        }
        QProxyStyle::drawControl(elemento, opcao, p, w);
    }
};

// Read and written in the station folder through PastaPosto::arquivo.
const QString arquivoConfigGeral = QStringLiteral("ConfigGeral.ini");
// The status log is cleared at this size, as the fueling log is.
constexpr int LimiteLinhasLog = 1000;
// Every setting of the configuration page lives in this one section.
const QString secaoPosto = QStringLiteral("POSTO");

QLabel* titulo(const QString& texto, QWidget* pai)
{
    auto* l = new QLabel(texto, pai);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(18);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A 34 × 30 flat button for the dark top bar, where pnlTopo's style sheet gives it white text and
// a hover shade.
QPushButton* botaoTopo(const QString& texto, const QString& dica, QWidget* pai)
{
    auto* b = new QPushButton(texto, pai);
    b->setToolTip(dica);
    b->setFixedSize(34, 30);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}

TForm1::TForm1(Tdm& dm_, QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), dm(dm_)
{
    iniciarImagens();
    setWindowTitle(QStringLiteral("Brimo Posto"));
    setWindowIcon(QIcon(QStringLiteral(":/imagens/logo.png")));
    setFixedSize(680, 560);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(criarTopo());

    pcPrincipal = new QTabWidget(this);
    pcPrincipal->setTabPosition(QTabWidget::West);
    // QTabBar::setStyle does not take ownership of the style, so the next line parents the style
    // to the tab bar, which then deletes it.
    pcPrincipal->tabBar()->setStyle(new EstiloAbasLaterais);
    pcPrincipal->tabBar()->style()->setParent(pcPrincipal->tabBar());
    pcPrincipal->setIconSize(QSize(24, 24));
    // The pages go in as 0 Status, 1 Configuração and 2 Log, the same numbers passed to imagemAba.
    // The rest of the code finds pages by widget, not by index.
    pcPrincipal->addTab(criarPaginaStatus(), imagemAba(0), QStringLiteral("Status"));
    pcPrincipal->addTab(criarPaginaConfig(), imagemAba(1), QStringLiteral("Configuração"));
    pcPrincipal->addTab(criarPaginaLog(), imagemAba(2), QStringLiteral("Log"));
    lay->addWidget(pcPrincipal, 1);
    lay->addWidget(criarRodape());

    // Timer1 runs Timer1Timer every 2 s. TimerMemoria calls TUtil::TrimAppMemorySize every 600000
    // ms, which is ten minutes.
    Timer1 = new Temporizador(2000, this);
    connect(Timer1, &Temporizador::timeout, this, &TForm1::Timer1Timer);
    TimerMemoria = new Temporizador(600000, this);
    connect(TimerMemoria, &Temporizador::timeout, this, &TUtil::TrimAppMemorySize);
    // Single-shot, so each arming fires once; a press on Iniciar stops a pending one.
    TimerReinicioAutomatico = new QTimer(this);
    TimerReinicioAutomatico->setSingleShot(true);
    connect(TimerReinicioAutomatico, &QTimer::timeout, this, &TForm1::TimerReinicioAutomaticoTimer);

    criarBandeja();

    // MemoLog and Memo1 must already exist here, which is why the pages are built before these
    // lines.
    logStatus = new LogTela(MemoLog, this);
    logStatus->definirLimite(LimiteLinhasLog);
    logAbastecimentos = new LogTela(Memo1, this);

    connect(pcPrincipal, &QTabWidget::currentChanged, this, &TForm1::pcPrincipalChange);
    connect(btnFechar, &QPushButton::clicked, this, &QWidget::close);
    connect(btnMinimizar, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(BitBtn1, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    // The operator's own start or stop ends the tries of an automatic start.
    connect(btnIniciar, &QPushButton::clicked, this, [this] {
        TimerReinicioAutomatico->stop();
        btnIniciarClick();
    });
    connect(btnConfigurar, &QPushButton::clicked, this, &TForm1::btnConfigurarClick);
    connect(btnAtualiza, &QPushButton::clicked, this, &TForm1::btnAtualizaClick);
    // Both filters are handled in eventFilter: digit-only typing for the port field, and dragging
    // the frameless window by its top bar.
    EditPortaCOM->installEventFilter(this);
    pnlTopo->installEventFilter(this);

    // instancia can return null, and then nothing is connected.
    if (EncerramentoPorSinal* sinais = EncerramentoPorSinal::instancia())
        connect(sinais, &EncerramentoPorSinal::pedido, this, &TForm1::encerrarSemPerguntar);

    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());

    // FormCreate
    vRestaura = false;
}

TForm1::~TForm1() = default;

QWidget* TForm1::criarTopo()
{
    pnlTopo = new QWidget(this);
    pnlTopo->setObjectName(QStringLiteral("pnlTopo"));
    // Needed for the style sheet's #1E1E1E background to paint on a plain QWidget.
    pnlTopo->setAttribute(Qt::WA_StyledBackground);
    pnlTopo->setStyleSheet(QStringLiteral(
        "#pnlTopo { background: #1E1E1E; } #pnlTopo QLabel { color: white; }"
        "#pnlTopo QPushButton { color: white; border: none; font: bold 14px; }"
        "#pnlTopo QPushButton:hover { background: #444444; }"));
    pnlTopo->setFixedHeight(40);
    auto* h = new QHBoxLayout(pnlTopo);
    h->setContentsMargins(8, 0, 4, 0);
    Image1 = new QLabel(pnlTopo);
    Image1->setPixmap(QPixmap(QStringLiteral(":/imagens/logo.png")));
    LabelTitulo = new QLabel(pnlTopo);
    QFont f(QStringLiteral("Trebuchet MS"));
    f.setPixelSize(16);
    f.setBold(true);
    LabelTitulo->setFont(f);
    btnAtualiza = botaoTopo(QStringLiteral("⟳"), QStringLiteral("Atualizar"), pnlTopo);
    btnAtualiza->hide();
    btnAjuda = botaoTopo(QStringLiteral("?"), QStringLiteral("Ajuda"), pnlTopo);
    btnAjuda->hide();
    btnMinimizar = botaoTopo(QStringLiteral("─"), QStringLiteral("Minimizar"), pnlTopo);
    btnFechar = botaoTopo(QStringLiteral("X"), QStringLiteral("Fechar"), pnlTopo);
    h->addWidget(Image1);
    h->addWidget(LabelTitulo, 1);
    h->addWidget(btnAtualiza);
    h->addWidget(btnAjuda);
    h->addWidget(btnMinimizar);
    h->addWidget(btnFechar);
    return pnlTopo;
}

QWidget* TForm1::criarPaginaStatus()
{
    tabStatus = new QWidget;
    auto* v = new QVBoxLayout(tabStatus);
    v->addWidget(titulo(QStringLiteral("Log de Funcionamento"), tabStatus));
    MemoLog = new QPlainTextEdit(tabStatus);
    MemoLog->setReadOnly(true);
    MemoLog->setFrameShape(QFrame::NoFrame);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setFont(QFont(QStringLiteral("Tahoma"), 9));
    MemoLog->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #FFFFF0; }"));
    v->addWidget(MemoLog, 1);
    return tabStatus;
}

QWidget* TForm1::criarPaginaConfig()
{
    TabConfig = new QWidget;
    auto* v = new QVBoxLayout(TabConfig);
    v->addWidget(titulo(QStringLiteral("Configuração do Serviço"), TabConfig));
    auto* g = new QGridLayout;
    g->setVerticalSpacing(4);
    g->setHorizontalSpacing(16);
    // Each field takes two grid rows, label above control: linha 1, coluna 1 puts the "Porta COM"
    // label in row 2 and its edit in row 3.
    auto campo = [&](const QString& rotulo, QWidget* controle, int linha, int coluna) {
        g->addWidget(new QLabel(rotulo, TabConfig), linha * 2, coluna);
        g->addWidget(controle, linha * 2 + 1, coluna);
    };
    cbxConcentrador = new QComboBox(TabConfig);
    // The combo's index is what is stored as CONCENTRADOR. Index 4 is VLTECH, whose port
    // FormCloseQuery closes.
    cbxConcentrador->addItems({"COMPANYTEC", "EZTECH", "VWTECH", "HIRO", "VLTECH"});
    cbxComunicacao = new QComboBox(TabConfig);
    cbxComunicacao->addItems({"REDE", "SERIAL", "USB"});
    EditDecimal = new QSpinBox(TabConfig);
    // The full int range keeps any stored DECIMAL value from being clamped to QSpinBox's default 0
    // to 99.
    EditDecimal->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    EditPortaCOM = new QLineEdit(TabConfig);
    EditIPConfig = new QLineEdit(TabConfig);
    EditUSB = new QLineEdit(TabConfig);
    campo(QStringLiteral("Concentrador"), cbxConcentrador, 0, 0);
    campo(QStringLiteral("Comunicação"), cbxComunicacao, 0, 1);
    campo(QStringLiteral("Casas Decimais"), EditDecimal, 1, 0);
    campo(QStringLiteral("Porta COM"), EditPortaCOM, 1, 1);
    campo(QStringLiteral("IP"), EditIPConfig, 2, 0);
    campo(QStringLiteral("USB"), EditUSB, 2, 1);
    v->addLayout(g);
    chkIdentfid = new QCheckBox(QStringLiteral("Habilita Identificação de Frentistas"), TabConfig);
    chkAutoInicia = new QCheckBox(QStringLiteral("Auto Inicia"), TabConfig);
    v->addSpacing(8);
    v->addWidget(chkIdentfid);
    v->addWidget(chkAutoInicia);
    v->addStretch(1);
    return TabConfig;
}

QWidget* TForm1::criarPaginaLog()
{
    tabLog = new QWidget;
    auto* v = new QVBoxLayout(tabLog);
    v->addWidget(titulo(QStringLiteral("Log de Abastecimentos"), tabLog));
    co = new QTabWidget(tabLog);
    // The bar is hidden and pages are switched only in code; TabSheet2, holding Memo1, is the one
    // shown.
    co->tabBar()->hide();

    TabSheet1 = new QWidget;
    auto* g = new QGridLayout(TabSheet1);
    g->addWidget(new QLabel(QStringLiteral("Porta Serial"), TabSheet1), 0, 0);
    EditPorta = new QLineEdit(TabSheet1);
    g->addWidget(EditPorta, 0, 1);
    LabelPorta = new QLabel(TabSheet1);
    g->addWidget(LabelPorta, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("IP"), TabSheet1), 1, 0);
    EditIP = new QLineEdit(TabSheet1);
    g->addWidget(EditIP, 1, 1);
    LabelIP = new QLabel(TabSheet1);
    g->addWidget(LabelIP, 1, 2);
    BitBtn1 = new QPushButton(QStringLiteral("Fechar Aplicação"), TabSheet1);
    BitBtn2 = new QPushButton(QStringLiteral("Minimizar Aplicação"), TabSheet1);
    g->addWidget(BitBtn1, 2, 0);
    g->addWidget(BitBtn2, 2, 1);
    g->setRowStretch(3, 1);
    co->addTab(TabSheet1, QStringLiteral("Dados"));

    TabSheet2 = new QWidget;
    auto* l = new QVBoxLayout(TabSheet2);
    l->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(TabSheet2);
    Memo1->setReadOnly(true);
    Memo1->setFont(QFont(QStringLiteral("Courier New"), 9));
    l->addWidget(Memo1);
    co->addTab(TabSheet2, QStringLiteral("Log"));
    co->setCurrentWidget(TabSheet2);

    v->addWidget(co, 1);
    return tabLog;
}

QWidget* TForm1::criarRodape()
{
    auto* rodape = new QWidget(this);
    auto* h = new QHBoxLayout(rodape);
    h->setContentsMargins(8, 6, 8, 8);
    // Picture 2 from imagemBotao is Iniciar's and 0 is Configurar's; 1 is used on the same button
    // while it reads "Salvar".
    auto botao = [rodape](const QString& texto, int imagem) {
        auto* b = new QPushButton(imagemBotao(imagem), texto, rodape);
        b->setFixedSize(130, 36);
        b->setIconSize(QSize(20, 20));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    btnIniciar = botao(QStringLiteral("Iniciar"), 2);
    btnConfigurar = botao(QStringLiteral("Configurar"), 0);
    h->addStretch(1);
    h->addWidget(btnIniciar);
    h->addWidget(btnConfigurar);
    return rodape;
}

void TForm1::criarBandeja()
{
    pmMenu = new QMenu(this);
    RestaurarAplicao1 = pmMenu->addAction(QStringLiteral("Restaurar Aplicação"));
    pmMenu->addSeparator();
    SairdaAplicao1 = pmMenu->addAction(QStringLiteral("Sair da Aplicação"));
    connect(RestaurarAplicao1, &QAction::triggered, this, &TForm1::RestaurarAplicao1Click);
    connect(SairdaAplicao1, &QAction::triggered, this, &QWidget::close);

    ctiPrincipal = new QSystemTrayIcon(QIcon(QStringLiteral(":/imagens/logo.png")), this);
    ctiPrincipal->setToolTip(QStringLiteral("Brimo - Posto"));
    ctiPrincipal->setContextMenu(pmMenu);
    // Only a double click restores the window; the context menu pmMenu opens from the icon's menu
    // click.
    connect(ctiPrincipal, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            ctiPrincipalDblClick();
    });
}

int TForm1::concentrador() const
{
    // The position in cbxConcentrador, as set from CONCENTRADOR by CarregarConfiguracao.
    return cbxConcentrador->currentIndex();
}

// --- Configuration page -------------------------------------------------------------

void TForm1::CarregarConfiguracao()
{
    // Missing keys take the defaults below: the first entry of each combo, 3 decimals, and each
    // box unchecked unless its stored text is exactly "S".
    const ArquivoIni ini(PastaPosto::arquivo(arquivoConfigGeral));
    // An unreadable file shows the defaults like a missing one, but not silently.
    if (const QString linha = MotivoFalha::ilegivel(ini); !linha.isEmpty())
        motivoConexao.falhou(linha);
    cbxConcentrador->setCurrentIndex(ini.lerInteiro(secaoPosto, QStringLiteral("CONCENTRADOR"), 0));
    cbxComunicacao->setCurrentIndex(ini.lerInteiro(secaoPosto, QStringLiteral("COMUNICACAO"), 0));
    EditPortaCOM->setText(ini.lerTexto(secaoPosto, QStringLiteral("PORTACOM")));
    EditIPConfig->setText(ini.lerTexto(secaoPosto, QStringLiteral("IP")));
    EditUSB->setText(ini.lerTexto(secaoPosto, QStringLiteral("USB")));
    EditDecimal->setValue(ini.lerInteiro(secaoPosto, QStringLiteral("DECIMAL"), 3));
    chkIdentfid->setChecked(ini.lerTexto(secaoPosto, QStringLiteral("IDENTFID"), QStringLiteral("N")) == "S");
    chkAutoInicia->setChecked(ini.lerTexto(secaoPosto, QStringLiteral("AUTOINICIA"), QStringLiteral("N")) == "S");
}

void TForm1::SalvarConfiguracao()
{
    ArquivoIni ini(PastaPosto::arquivo(arquivoConfigGeral));
    // Check boxes are stored as "S" or "N", the same form that CarregarConfiguracao reads back.
    auto sn = [](const QCheckBox* c) { return c->isChecked() ? QStringLiteral("S") : QStringLiteral("N"); };
    ini.gravarInteiro(secaoPosto, QStringLiteral("CONCENTRADOR"), cbxConcentrador->currentIndex());
    ini.gravarInteiro(secaoPosto, QStringLiteral("COMUNICACAO"), cbxComunicacao->currentIndex());
    ini.gravarTexto(secaoPosto, QStringLiteral("PORTACOM"), EditPortaCOM->text());
    ini.gravarTexto(secaoPosto, QStringLiteral("IP"), EditIPConfig->text());
    ini.gravarTexto(secaoPosto, QStringLiteral("USB"), EditUSB->text());
    ini.gravarInteiro(secaoPosto, QStringLiteral("DECIMAL"), EditDecimal->value());
    ini.gravarTexto(secaoPosto, QStringLiteral("IDENTFID"), sn(chkIdentfid));
    ini.gravarTexto(secaoPosto, QStringLiteral("AUTOINICIA"), sn(chkAutoInicia));
}

void TForm1::btnConfigurarClick()
{
    // The button's caption holds the page's mode: "Configurar" while viewing, and "Salvar" while
    // the configuration page is open for editing.
    if (btnConfigurar->text() != QStringLiteral("Configurar")) {
        // A save that fails keeps the page open, so nothing typed is lost.
        try {
            SalvarConfiguracao();
        } catch (const Erro& e) {
            TUtil::ShowMessage(QStringLiteral("A configuração não foi salva.\n") + e.mensagem(),
                               QStringLiteral("Erro"), {QStringLiteral("OK")}, MessageError);
            return;
        }
        // After a save the status and log tabs come back, and starting is allowed again.
        btnIniciar->setEnabled(true);
        btnConfigurar->setText(QStringLiteral("Configurar"));
        btnConfigurar->setIcon(imagemBotao(0));
        pcPrincipal->setCurrentWidget(tabStatus);
        btnIniciar->setEnabled(true);
        pcPrincipal->setTabEnabled(pcPrincipal->indexOf(tabStatus), true);
        pcPrincipal->setTabEnabled(pcPrincipal->indexOf(tabLog), true);
        return;
    }
    // Edit mode needs the password; a prompt that is closed or cancelled leaves everything as it
    // was.
    TFormSenha senha(this);
    if (senha.exec() != QDialog::Accepted)
        return;
    // While editing, Iniciar and the other two tabs are disabled, so neither page can be picked
    // until the save.
    btnIniciar->setEnabled(false);
    btnConfigurar->setText(QStringLiteral("Salvar"));
    btnConfigurar->setIcon(imagemBotao(1));
    pcPrincipal->setCurrentWidget(TabConfig);
    btnIniciar->setEnabled(false);
    pcPrincipal->setTabEnabled(pcPrincipal->indexOf(tabStatus), false);
    pcPrincipal->setTabEnabled(pcPrincipal->indexOf(tabLog), false);
}

bool TForm1::EditPortaCOMKeyPress(QChar& Key)
{
    TUtil::ApenasNumeros(EditPortaCOM, Key);
    // A Key left at 0 by ApenasNumeros means the character is refused; returning false then makes
    // eventFilter swallow the key press.
    return Key.unicode() != 0;
}

// --- Pages, tray ----------------------------------------------------------------------

void TForm1::pcPrincipalChange()
{
    // Starting is not offered from the Log page. The inner tabs stay hidden and the log view is
    // put back on every page change.
    btnIniciar->setEnabled(pcPrincipal->currentWidget() != tabLog);
    co->setTabVisible(co->indexOf(TabSheet1), false);
    co->setTabVisible(co->indexOf(TabSheet2), false);
    co->setCurrentWidget(TabSheet2);
}

void TForm1::MinimizarParaBandeja()
{
    // Without a notification area the window stays minimised where the operator can reach it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    ctiPrincipal->show();
    hide();
    AtualizarMenuBandeja();
}

void TForm1::RestaurarDaBandeja()
{
    // The icon exists only while the window is in the tray; it is hidden again on restore.
    ctiPrincipal->hide();
    showNormal();
    raise();
    activateWindow();
    AtualizarMenuBandeja();
}

void TForm1::AtualizarMenuBandeja()
{
    SairdaAplicao1->setText(isVisible() ? QStringLiteral("Minimizar para a bandeja")
                                        : QStringLiteral("Sair da Aplicação"));
    QCoreApplication::processEvents();
}

void TForm1::ApplicationEvents1Minimize()
{
    MinimizarParaBandeja();
}

void TForm1::ctiPrincipalDblClick()
{
    // vRestaura makes the FormShow that showNormal triggers skip hiding the Log tab and skip the
    // automatic start.
    vRestaura = true;
    RestaurarDaBandeja();
}

void TForm1::RestaurarAplicao1Click()
{
    vRestaura = true;
    RestaurarDaBandeja();
}

// --- Show and close ---------------------------------------------------------------------

void TForm1::FormShow()
{
    LabelTitulo->setText(windowTitle());
    // The configuration tab is always hidden; its page is reached only through btnConfigurarClick.
    pcPrincipal->setTabVisible(pcPrincipal->indexOf(TabConfig), false);
    co->setTabVisible(co->indexOf(TabSheet1), false);
    co->setTabVisible(co->indexOf(TabSheet2), false);
    co->setCurrentWidget(TabSheet2);
    pcPrincipal->setCurrentWidget(tabStatus);
    // Loaded before the checks below, since chkAutoInicia is set from the file.
    CarregarConfiguracao();
    if (!vRestaura) {
        // Only the first show hides the Log tab and may start automatically; a restore from the
        // tray sets vRestaura before its show.
        pcPrincipal->setTabVisible(pcPrincipal->indexOf(tabLog), false);
        if (chkAutoInicia->isChecked()) {
            // The pause blocks the interface thread for pausaInicioMs. The event loop may not be
            // running yet, and encerrarSemPerguntar and closeEvent allow for that.
            QThread::msleep(TemposServico::atual().pausaInicioMs);
            IniciarAutomaticamente();
        }
    }
}

bool TForm1::FormCloseQuery()
{
    const int r = TUtil::ShowMessage(QStringLiteral("Confirma o Fechamento do Posto?"), QStringLiteral("Pergunta"),
                                     {QStringLiteral("Sim"), QStringLiteral("Não")}, MessagePergunta);
    // Index 1 is "Não", the second caption. Leaving the dialog any other way returns 99, so the
    // close goes on.
    if (r == 1)
        return false;
    Timer1->stop();
    Timer1->setInterval(0);
    // The port is closed only for VLTECH, position 4 of cbxConcentrador, and only when its adapter
    // exists.
    if (concentrador() == 4 && adaptadores[4]) {
        // A port that fails to close must not keep the program from ending.
        try {
            adaptadores[4]->fecharPorta();
        } catch (const std::exception& e) {
            AplicacaoPosto::ApplicationEvents1Exception(mensagemDe(e));
        }
    }
    return true;
}

void TForm1::FormClose()
{
    Timer1->stop();
    Timer1->setInterval(0);
}

void TForm1::encerrarSemPerguntar()
{
    // Once the window has closed, further requests do nothing.
    if (encerrado_)
        return;
    // Inside a start the event loop may not run yet (the automatic start runs in the
    // first show), and a close from there would never end the program.
    if (emOperacao_) {
        // terminarOperacao reads this flag and queues this method again when the operation ends.
        encerramentoPendente_ = true;
        return;
    }
    try {
        PararParaEncerrar();
    } catch (const std::exception& e) {
        AplicacaoPosto::ApplicationEvents1Exception(mensagemDe(e));
    }
    // confirmado_ lets closeEvent skip the "Confirma o Fechamento" question.
    confirmado_ = true;
    // close goes through closeEvent, which marks encerrado_ and, inside a running loop, exits with
    // codigoSaida_.
    close();
}

void TForm1::terminarOperacao()
{
    emOperacao_ = false;
    // Queued, so the call runs from the event loop after the finished operation has returned. A
    // pending shutdown wins over a pending update, and std::exchange clears the update flag as it
    // reads it.
    if (encerramentoPendente_)
        QMetaObject::invokeMethod(this, &TForm1::encerrarSemPerguntar, Qt::QueuedConnection);
    else if (std::exchange(atualizacaoPendente_, false))
        QMetaObject::invokeMethod(this, &TForm1::btnAtualizaClick, Qt::QueuedConnection);
}

void TForm1::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only shows made by the program run FormShow; a restore by the window system does not reload
    // the settings.
    if (!e->spontaneous())
        FormShow();
}

void TForm1::closeEvent(QCloseEvent* e)
{
    // A shutdown by signal or a "Sim" answer lets the close go on; anything else keeps the window
    // open.
    if (!confirmado_ && !FormCloseQuery()) {
        e->ignore();
        return;
    }
    // Timer1 is stopped here as well because a shutdown by signal never runs FormCloseQuery.
    FormClose();
    e->accept();
    // The main window's close ends the program, also while another window (the update's
    // download window) is open or the window sits hidden in the tray.
    encerrado_ = true;
    // Closed before the event loop runs (inside the automatic start), the program's
    // start sees encerrado() and ends; an exit now would be lost or stop a later loop.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(codigoSaida_);
}

void TForm1::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // The zero-delay timer handles the minimise after this event returns, so the window is hidden
    // to the tray outside its own state change.
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, &TForm1::ApplicationEvents1Minimize);
}

bool TForm1::eventFilter(QObject* objeto, QEvent* e)
{
    if (objeto == EditPortaCOM && e->type() == QEvent::KeyPress) {
        const QString texto = static_cast<QKeyEvent*>(e)->text();
        // Keys without text, such as arrows, are never filtered.
        if (!texto.isEmpty()) {
            QChar tecla = texto.at(0);
            // An accepted character gives false here and reaches the line edit; a refused one is
            // consumed.
            return !EditPortaCOMKeyPress(tecla);
        }
    }
    // The window has no frame: the top bar moves it.
    if (objeto == pnlTopo && e->type() == QEvent::MouseButtonPress && windowHandle()
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // The drag is handed to the window system; windowHandle is null until the native window
        // exists, which the condition above checks.
        windowHandle()->startSystemMove();
        return true;
    }
    return QWidget::eventFilter(objeto, e);
}
