/*
 * GUI tests for the main window TForm1, each built over its own ServicoPosto that wraps the shared
 * Tdm. initTestCase points PastaPosto at a temporary folder, so ConfigGeral.ini and the automation
 * log are created there. init deletes both files before every test, so each test starts from
 * defaults and an empty log. Tests that open modal prompts first set the answers on a Dialogos
 * object, then make the call that opens them. Afterwards they check terminou() and the texts
 * recorded in vistas. The window is checked for layout, password-gated configuration mode, saving
 * and loading settings, close confirmation, tray restore, auto-start and exceptions that escape a
 * slot.
 */
#include "tests/suporte/Dialogos.h"

#include "app/AplicacaoPosto.h"
#include "base/SenhaConfiguracao.h"
#include "app/uPrincipal.h"
#include "base/ArquivoIni.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "base/PastaPosto.h"
#include "base/Temporizador.h"
#include "station/uDM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Records whether the port was closed at the end.
class AdaptadorFalso : public Adaptador {
public:
    // Holds a reference to the caller's counter, so the counter must outlive the adapter; only
    // fecharPorta changes it, and each call adds one.
    explicit AdaptadorFalso(int& fechamentos) : fechamentos_(fechamentos) {}
    void conectar() override {}
    void ajustarCalendario() override {}
    void processar() override {}
    void fecharPorta() override { ++fechamentos_; }

private:
    int& fechamentos_;
};

class TstPrincipal : public QObject {
    Q_OBJECT
    QTemporaryDir pasta;
    // Shared by every test; each test builds a fresh ServicoPosto over it and discards it at the
    // end of the test.
    Tdm dm;

    // Resolves inside the folder given to PastaPosto::definir, so it is meaningful only after
    // initTestCase has run.
    QString configGeral() const { return PastaPosto::arquivo("ConfigGeral.ini"); }

private slots:
    // Qt runs this before each test function and after initTestCase. Removing both files keeps a
    // saved setting or an earlier log line from leaking into the next test's expectations, such as
    // the one-line log counts.
    void init()
    {
        QFile::remove(configGeral());
        QFile::remove(LogAutomacao::caminho());
    }
    void initTestCase() { PastaPosto::definir(pasta.path()); }

    // Checks the state straight after show(). Only the Status tab is visible, each tab button is
    // 130x35, and the tray icon is hidden. Both timers exist but are stopped: Timer1 at 2000 ms
    // and TimerMemoria at 600000 ms, which is ten minutes. If BRIMO_CAPTURA is set, a screenshot
    // is saved to that path.
    void janela()
    {
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.show();
        QCOMPARE(f.size(), QSize(680, 560));
        QVERIFY(f.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(f.windowTitle(), QStringLiteral("Brimo Posto"));
        QCOMPARE(f.LabelTitulo->text(), QStringLiteral("Brimo Posto"));
        QCOMPARE(f.pcPrincipal->tabPosition(), QTabWidget::West);
        QCOMPARE(f.pcPrincipal->tabText(0), QStringLiteral("Status"));
        QCOMPARE(f.pcPrincipal->tabText(1), QStringLiteral("Configuração"));
        QCOMPARE(f.pcPrincipal->tabText(2), QStringLiteral("Log"));
        QCOMPARE(f.pcPrincipal->tabBar()->tabRect(0).size(), QSize(130, 35));
        QVERIFY(f.pcPrincipal->isTabVisible(0));
        QVERIFY(!f.pcPrincipal->isTabVisible(1));
        QVERIFY(!f.pcPrincipal->isTabVisible(2));
        QCOMPARE(f.pcPrincipal->currentWidget(), f.tabStatus);
        QCOMPARE(f.co->currentWidget(), f.TabSheet2);
        QVERIFY(f.co->tabBar()->isHidden());
        QVERIFY(f.btnAtualiza->isHidden());
        QVERIFY(f.btnAjuda->isHidden());
        QCOMPARE(f.btnAtualiza->toolTip(), QStringLiteral("Atualizar"));
        QCOMPARE(f.btnMinimizar->toolTip(), QStringLiteral("Minimizar"));
        QCOMPARE(f.btnFechar->toolTip(), QStringLiteral("Fechar"));
        QCOMPARE(f.btnFechar->text(), QStringLiteral("X"));
        QCOMPARE(f.btnIniciar->text(), QStringLiteral("Iniciar"));
        QCOMPARE(f.btnConfigurar->text(), QStringLiteral("Configurar"));
        QCOMPARE(f.BitBtn1->text(), QStringLiteral("Fechar Aplicação"));
        QCOMPARE(f.BitBtn2->text(), QStringLiteral("Minimizar Aplicação"));
        QVERIFY(!f.ctiPrincipal->isVisible());
        QCOMPARE(f.ctiPrincipal->toolTip(), QStringLiteral("Brimo - Posto"));
        QCOMPARE(f.RestaurarAplicao1->text(), QStringLiteral("Restaurar Aplicação"));
        QVERIFY(!f.servico.Timer1->isActive());
        QCOMPARE(f.servico.Timer1->interval(), 2000);
        QVERIFY(!f.servico.TimerMemoria->isActive());
        QCOMPARE(f.servico.TimerMemoria->interval(), 600000);
        QVERIFY(!f.vRestaura);
        // Five concentrator choices at indexes 0 to 4; fechamento puts its fake adapter at index
        // 4.
        QCOMPARE(f.cbxConcentrador->count(), 5);
        QCOMPARE(f.cbxConcentrador->itemText(4), QStringLiteral("VLTECH"));
        QCOMPARE(f.cbxComunicacao->itemText(2), QStringLiteral("USB"));
        if (!qEnvironmentVariableIsEmpty("BRIMO_CAPTURA"))
            f.grab().save(qEnvironmentVariable("BRIMO_CAPTURA"));
    }

    // Iniciar follows the current tab: it is disabled while Log is current and enabled again on
    // Status. Tab 2 starts hidden, so it is made visible before it is selected.
    void logIniciarDesabilitado()
    {
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.show();
        f.pcPrincipal->setTabVisible(2, true);
        f.pcPrincipal->setCurrentWidget(f.tabLog);
        QVERIFY(!f.btnIniciar->isEnabled());
        f.pcPrincipal->setCurrentWidget(f.tabStatus);
        QVERIFY(f.btnIniciar->isEnabled());
    }

    void padroes()
    {
        // The file holds only a lowercase "s" for IDENTFID, so every other field must fall back to
        // its default: concentrator 0, communication 0, empty texts and 3 decimals.
        ArquivoIni(configGeral()).gravarTexto("POSTO", "IDENTFID", "s");
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.CarregarConfiguracao();
        QCOMPARE(f.servico.concentrador(), 0);
        QCOMPARE(f.cbxComunicacao->currentIndex(), 0);
        QCOMPARE(f.EditPortaCOM->text(), QString());
        QCOMPARE(f.EditIPConfig->text(), QString());
        QCOMPARE(f.EditUSB->text(), QString());
        QCOMPARE(f.EditDecimal->value(), 3);
        QVERIFY(!f.chkIdentfid->isChecked());  // only "S" ticks it
        QVERIFY(!f.chkAutoInicia->isChecked());
    }

    // A settings file that cannot be read shows the defaults, as a missing one does,
    // but says why in LogAutomacao.txt, once.
    void configuracaoIlegivel()
    {
        QVERIFY(QDir().mkdir(configGeral()));  // unreadable, also for root
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.show();
        f.CarregarConfiguracao();
        // init removes files with QFile::remove, which cannot remove this directory, so the test
        // has to remove it or later tests would also find the settings unreadable.
        QVERIFY(QDir().rmdir(configGeral()));
        // The window is shown before the explicit load, and the log must still hold exactly one
        // line.
        const QStringList linhas = LogAutomacao::linhas();
        QCOMPARE(linhas.size(), 1);
        // mid(19) skips the 19-character timestamp "dd/mm/yyyy hh:mm:ss" (10 + 1 + 8) that starts
        // each log line.
        QVERIFY2(linhas[0].mid(19).startsWith(QStringLiteral(" - ConfigGeral.ini não pode ser lido: ")),
                 qPrintable(linhas[0]));
        QCOMPARE(f.EditDecimal->value(), 3);
    }

    // CONCENTRADOR 7 is past the five choices, so concentrador() reports -1, meaning nothing is
    // selected. COMUNICACAO 2 is in range and is kept as written.
    void foraDaLista()
    {
        ArquivoIni ini(configGeral());
        ini.gravarInteiro("POSTO", "CONCENTRADOR", 7);
        ini.gravarInteiro("POSTO", "COMUNICACAO", 2);
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.CarregarConfiguracao();
        QCOMPARE(f.servico.concentrador(), -1);
        QCOMPARE(f.cbxComunicacao->currentIndex(), 2);
    }

    // Saving from defaults must write eight POSTO keys, with checkboxes stored as "N". The
    // "ausente" fallback tells an absent key from one stored empty, as PORTACOM, IP and USB are.
    // The changed values are then read back by a second form over a fresh service, and checked
    // boxes come back from "S".
    void salvaOitoChaves()
    {
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.CarregarConfiguracao();
        f.SalvarConfiguracao();
        const ArquivoIni ini(configGeral());
        const QMap<QString, QString> esperado{{"CONCENTRADOR", "0"}, {"COMUNICACAO", "0"}, {"PORTACOM", ""},
                                              {"IP", ""}, {"USB", ""}, {"DECIMAL", "3"}, {"IDENTFID", "N"},
                                              {"AUTOINICIA", "N"}};
        for (auto it = esperado.begin(); it != esperado.end(); ++it)
            QCOMPARE(ini.lerTexto("POSTO", it.key(), "ausente"), it.value());

        f.cbxConcentrador->setCurrentIndex(4);
        f.cbxComunicacao->setCurrentIndex(1);
        f.EditPortaCOM->setText("3");
        f.EditIPConfig->setText("10.0.0.5");
        f.EditUSB->setText("ttyUSB0");
        f.EditDecimal->setValue(2);
        f.chkIdentfid->setChecked(true);
        f.chkAutoInicia->setChecked(true);
        f.SalvarConfiguracao();
        ServicoPosto servico2(dm);
        TForm1 g(servico2);
        g.CarregarConfiguracao();
        QCOMPARE(g.servico.concentrador(), 4);
        QCOMPARE(g.cbxComunicacao->currentIndex(), 1);
        QCOMPARE(g.EditPortaCOM->text(), QStringLiteral("3"));
        QCOMPARE(g.EditIPConfig->text(), QStringLiteral("10.0.0.5"));
        QCOMPARE(g.EditUSB->text(), QStringLiteral("ttyUSB0"));
        QCOMPARE(g.EditDecimal->value(), 2);
        QVERIFY(g.chkIdentfid->isChecked());
        QVERIFY(g.chkAutoInicia->isChecked());
        QCOMPARE(ArquivoIni(configGeral()).lerTexto("POSTO", "AUTOINICIA"), QStringLiteral("S"));
    }

    // The key filter drops anything that is not a digit, so typing "1a-2" leaves "12". Backspace
    // still gets through and deletes the last digit.
    void portaComSoDigitos()
    {
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.show();
        f.EditPortaCOM->setFocus();
        QTest::keyClicks(f.EditPortaCOM, "1a-2");
        QCOMPARE(f.EditPortaCOM->text(), QStringLiteral("12"));
        QTest::keyClick(f.EditPortaCOM, Qt::Key_Backspace);
        QCOMPARE(f.EditPortaCOM->text(), QStringLiteral("1"));
    }

    void configuracaoSoComSenha()
    {
        SenhaConfiguracao::definir("s3gr3d0");
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.show();
        {
            Dialogos d;
            // The wrong password shows the error message. The prompt then opens again, and the
            // second senha answer closes it with its close button, so the window stays on Status.
            d.senha("errada").mensagem(0).senha("", true);
            f.btnConfigurarClick();
            QVERIFY(d.terminou());
            QCOMPARE(d.vistas, QStringList{"A Senha Está Incorreta Favor Corrigir ou Contactar o Suporte"});
        }
        QCOMPARE(f.pcPrincipal->currentWidget(), f.tabStatus);
        QCOMPARE(f.btnConfigurar->text(), QStringLiteral("Configurar"));
        {
            Dialogos d;
            d.senha("s3gr3d0");
            f.btnConfigurarClick();
            QVERIFY(d.terminou());
        }
        // In configuration mode the button reads "Salvar", Iniciar is disabled, and the Status and
        // Log tabs cannot be selected until the next press saves.
        QCOMPARE(f.pcPrincipal->currentWidget(), f.TabConfig);
        QCOMPARE(f.btnConfigurar->text(), QStringLiteral("Salvar"));
        QVERIFY(!f.btnIniciar->isEnabled());
        QVERIFY(!f.pcPrincipal->isTabEnabled(f.pcPrincipal->indexOf(f.tabStatus)));
        QVERIFY(!f.pcPrincipal->isTabEnabled(f.pcPrincipal->indexOf(f.tabLog)));

        f.EditIPConfig->setText("192.168.0.9");
        f.btnConfigurarClick();  // "Salvar"
        QCOMPARE(f.pcPrincipal->currentWidget(), f.tabStatus);
        QCOMPARE(f.btnConfigurar->text(), QStringLiteral("Configurar"));
        QVERIFY(f.btnIniciar->isEnabled());
        QVERIFY(f.pcPrincipal->isTabEnabled(f.pcPrincipal->indexOf(f.tabStatus)));
        QCOMPARE(ArquivoIni(configGeral()).lerTexto("POSTO", "IP"), QStringLiteral("192.168.0.9"));
    }

    // resposta is the button index given to the confirmation: 0 confirms, 1 declines, and 99
    // stands for closing it with no button, which still lets the window close. vendedor is the
    // stored concentrator index. Only index 4 gets the fake adapter, so closing with index 3
    // counts no port close.
    void fechamento_data()
    {
        QTest::addColumn<int>("resposta");
        QTest::addColumn<int>("vendedor");
        QTest::addColumn<bool>("fecha");
        QTest::addColumn<int>("fechamentos");
        QTest::newRow("Não") << 1 << 4 << false << 0;
        QTest::newRow("Sim VLTech") << 0 << 4 << true << 1;
        QTest::newRow("fechado sem botão") << 99 << 4 << true << 1;
        QTest::newRow("Sim Hiro") << 0 << 3 << true << 0;
    }
    void fechamento()
    {
        QFETCH(int, resposta);
        QFETCH(int, vendedor);
        QFETCH(bool, fecha);
        QFETCH(int, fechamentos);
        ArquivoIni(configGeral()).gravarInteiro("POSTO", "CONCENTRADOR", vendedor);
        int portasFechadas = 0;
        ServicoPosto servico(dm);
        TForm1 f(servico);
        // Replaced before show() so the close path reaches the fake. Timer1 is started so the test
        // can see whether closing stops it.
        f.servico.adaptadores[4] = std::make_unique<AdaptadorFalso>(portasFechadas);
        f.show();
        f.servico.Timer1->start();
        Dialogos d;
        d.mensagem(resposta);
        QCOMPARE(f.close(), fecha);
        QCOMPARE(d.vistas, QStringList{"Confirma o Fechamento do Posto?"});
        QCOMPARE(f.isVisible(), !fecha);
        QCOMPARE(f.servico.Timer1->isActive(), !fecha);
        QCOMPARE(portasFechadas, fechamentos);
    }

    void bandeja()
    {
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.show();
        // Restoring a window that is already visible keeps it shown, hides the tray icon and sets
        // the menu entry to its minimise text.
        f.RestaurarDaBandeja();
        QVERIFY(f.isVisible());
        QVERIFY(!f.ctiPrincipal->isVisible());
        QCOMPARE(f.SairdaAplicao1->text(), QStringLiteral("Minimizar para a bandeja"));
    }

    // "Auto Inicia" presses Iniciar within the first show (here the start request meets
    // no server and stops again); restoring from the tray, by the menu or by a double
    // click, shows the window without a second start request, which would clear the log.
    void autoIniciaSoNaPrimeiraVez()
    {
        ArquivoIni(configGeral()).gravarTexto("POSTO", "AUTOINICIA", "S");
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.show();
        // With no server reachable, the start request logs that it is starting, that the service
        // stopped, and a 30-second retry as the last line.
        QVERIFY(f.servico.logStatus.texto().contains(QStringLiteral(" - Inicializando...")));
        QVERIFY(f.servico.logStatus.texto().contains(QStringLiteral(" - Serviço do Posto Parado...\n")));
        QVERIFY(f.servico.logStatus.texto().endsWith(QStringLiteral(" - Início Automático: nova tentativa em 30 segundos...")));
        QVERIFY(!f.vRestaura);

        // "marca" is appended as a sentinel: a second start request would clear the log, and the
        // endsWith checks would then fail.
        f.servico.logStatus.adicionar(QStringLiteral("marca"));
        f.hide();  // as minimising to the tray does
        f.RestaurarAplicao1->trigger();
        QVERIFY(f.isVisible());
        // vRestaura is false after the first show and becomes true once the window has been
        // restored from the tray menu.
        QVERIFY(f.vRestaura);
        QVERIFY(f.servico.logStatus.texto().endsWith(QStringLiteral("marca")));

        ServicoPosto servico2(dm);
        TForm1 g(servico2);
        g.show();
        g.servico.logStatus.adicionar(QStringLiteral("marca"));
        g.hide();
        // The second form takes the double-click path of the tray icon instead of the menu, and
        // must give the same result.
        emit g.ctiPrincipal->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(g.isVisible());
        QVERIFY(g.servico.logStatus.texto().endsWith(QStringLiteral("marca")));
        QVERIFY(!g.ctiPrincipal->isVisible());
        QCOMPARE(g.SairdaAplicao1->text(), QStringLiteral("Minimizar para a bandeja"));
    }

    void semAutoIniciaNaoInicia()
    {
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.show();
        // init removed the settings, so AUTOINICIA is absent and show() writes no status line at
        // all.
        QCOMPARE(f.servico.logStatus.linhas(), 0);
    }

    void erroEscapadoVaiAoLog()
    {
        // A line already in the file shows that the escaped error is appended rather than
        // replacing the file.
        QFile log(LogAutomacao::caminho());
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("linha anterior\r\n");
        log.close();
        QTimer t;
        t.setSingleShot(true);
        bool depois = false;
        // The exception is thrown from a zero-delay timer inside the event loop. The 20 ms timer
        // that sets depois fires later, and QTRY_VERIFY keeps the loop running until it does.
        connect(&t, &QTimer::timeout, this, [] { throw Erro("Falha no ciclo"); });
        t.start(0);
        QTimer::singleShot(20, this, [&] { depois = true; });
        QTRY_VERIFY(depois);  // the program goes on
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> linhas = log.readAll().split('\n');
        // The file ends with a newline, so splitting on '\n' gives three parts: the old line, the
        // new one, and an empty tail. New lines use "-" with no spaces after the timestamp and end
        // in CRLF.
        QCOMPARE(linhas.size(), 3);
        QCOMPARE(linhas[0], QByteArray("linha anterior\r"));
        QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d-Falha no ciclo\\r$")
                     .match(QString::fromLatin1(linhas[1])).hasMatch(),
                 linhas[1].constData());
    }
};

int main(int argc, char** argv)
{
    // The tests run under the application wrapper instead of QTEST_MAIN's plain application;
    // erroEscapadoVaiAoLog expects an exception thrown from a slot to reach the log while the run
    // goes on.
    AplicacaoPosto<QApplication> app(argc, argv);
    TstPrincipal t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_principal.moc"
