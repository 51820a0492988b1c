/*
 * Checks the message dialog and TUtil::ShowMessage: button geometry, the fixed layout, the image
 * shown per message type, the fade-in, and the index returned for a button, for Escape or for no
 * buttons. A static function computes button rectangles, and the dialog must place its own buttons
 * on the same ones. Tests that need an answer either script it through Dialogos or press keys from
 * a timer that fires once the modal dialog runs. The last test checks the answers given when no
 * screen is used.
 */
#include "tests/suporte/Dialogos.h"

#include "app/MyUtil.h"
#include "app/SemTela.h"
#include "app/uFormMensagem.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TstMensagem : public QObject {
    Q_OBJECT
private slots:
    void geometria_data()
    {
        QTest::addColumn<QStringList>("botoes");
        QTest::addColumn<QList<int>>("esquerdas");
        QTest::addColumn<int>("largura");
        // All buttons in a row share one width, at least 120 and growing with the longest caption,
        // and sit 5 px apart: 165 + 120 + 5 gives 290.
        QTest::newRow("OK") << QStringList{"OK"} << QList<int>{232} << 120;
        QTest::newRow("Sim Não") << QStringList{"Sim", "Não"} << QList<int>{165, 290} << 120;
        QTest::newRow("20 caracteres") << QStringList{"Sim", QString(20, 'x')} << QList<int>{120, 285} << 160;
        // 9 * 40 * 2 = 720 > 600: the row starts left of the window.
        QTest::newRow("longos") << QStringList{QString(40, 'a'), "b"} << QList<int>{-60, 265} << 320;
        // No captions give no rectangles and no buttons.
        QTest::newRow("nenhum") << QStringList{} << QList<int>{} << 0;
    }
    void geometria()
    {
        QFETCH(QStringList, botoes);
        QFETCH(QList<int>, esquerdas);
        QFETCH(int, largura);
        const QList<QRect> r = TFormMensagem::geometriaBotoes(botoes);
        QCOMPARE(r.size(), esquerdas.size());
        for (int i = 0; i < r.size(); ++i)
            QCOMPARE(r[i], QRect(esquerdas[i], 242, largura, 40));

        TFormMensagem d;
        // The dialog's own buttons must land on the rectangles the static function computed, with
        // their captions in order.
        d.preparar("m", "t", botoes, MessageAviso);
        QCOMPARE(d.botoes.size(), botoes.size());
        for (int i = 0; i < r.size(); ++i) {
            QCOMPARE(d.botoes[i]->geometry(), r[i]);
            QCOMPARE(d.botoes[i]->text(), botoes[i]);
        }
    }

    void layout()
    {
        TFormMensagem d;
        QCOMPARE(d.size(), QSize(600, 300));
        QVERIFY(d.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(d.pnlTopo->geometry(), QRect(0, 0, 600, 30));
        QCOMPARE(d.lblCaption->text(), QStringLiteral("Mensagem"));
        QCOMPARE(d.pnlBotoes->geometry(), QRect(3, 227, 594, 70));
        QCOMPARE(d.pnlIcone->geometry(), QRect(3, 30, 130, 197));
        // Opacity starts just under full, at 240 out of 255, and fadeIn checks that it reaches
        // 1.0.
        QCOMPARE(qRound(d.windowOpacity() * 255), 240);
    }

    void figuras_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("visivel");
        QTest::newRow("aviso") << int(MessageAviso) << "aviso";
        // The attention type shares the warning image.
        QTest::newRow("atencao") << int(MessageAtencao) << "aviso";
        QTest::newRow("pergunta") << int(MessagePergunta) << "pergunta";
        QTest::newRow("confirma") << int(MessageConfirma) << "confirma";
        QTest::newRow("erro") << int(MessageError) << "erro";
        // A type outside the enum shows no image at all.
        QTest::newRow("fora") << 17 << "";
    }
    void figuras()
    {
        QFETCH(int, tipo);
        QFETCH(QString, visivel);
        TFormMensagem d;
        d.preparar("texto", "titulo", {"OK"}, tipo);
        const QMap<QString, QLabel*> imgs{{"aviso", d.imgAviso}, {"pergunta", d.imgPergunta},
                                          {"confirma", d.imgConfirma}, {"erro", d.imgErro}};
        for (auto it = imgs.begin(); it != imgs.end(); ++it) {
            QCOMPARE(!it.value()->isHidden(), it.key() == visivel);
            // Every image carries a pixmap, whether shown or hidden.
            QVERIFY(!it.value()->pixmap().isNull());
        }
        // Only error messages set the text in bold.
        QCOMPARE(d.lblMensagem->font().bold(), tipo == MessageError);
        QCOMPARE(d.lblTitulo->text(), QStringLiteral("titulo"));
        QCOMPARE(d.lblMensagem->text(), QStringLiteral("texto"));
    }

    void fadeIn()
    {
        TFormMensagem d;
        QVERIFY(d.tmrFade->isActive());
        QCOMPARE(d.tmrFade->interval(), 15);
        QSignalSpy tiques(d.tmrFade, &QTimer::timeout);
        // A single 15 ms tick brings opacity to 1.0 and stops the timer.
        QVERIFY(tiques.wait());
        QCOMPARE(d.windowOpacity(), 1.0);
        QVERIFY(!d.tmrFade->isActive());
    }

    void resultado_data()
    {
        QTest::addColumn<QStringList>("botoes");
        QTest::addColumn<int>("pressionado");
        QTest::newRow("OK") << QStringList{"OK"} << 0;
        QTest::newRow("Não") << QStringList{"Sim", "Não"} << 1;
        QTest::newRow("Sim") << QStringList{"Sim", "Não"} << 0;
        // 99 is the expected result when no button was pressed, and with no buttons it is the only
        // possible one.
        QTest::newRow("fechado") << QStringList{"Sim", "Não"} << 99;
        QTest::newRow("sem botões") << QStringList{} << 99;
    }
    void resultado()
    {
        QFETCH(QStringList, botoes);
        QFETCH(int, pressionado);
        Dialogos respostas;
        // The scripted answer is the index to return. vistas records each message shown, which
        // must be exactly this one.
        respostas.mensagem(pressionado);
        QCOMPARE(TUtil::ShowMessage("Mensagem de teste", "Titulo", botoes, MessagePergunta), pressionado);
        QCOMPARE(respostas.vistas, QStringList{"Mensagem de teste"});
    }

    // Enter presses the focused button, as Space does; Tab moves the focus along.
    void teclado_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("esperado");
        QTest::newRow("Enter no primeiro") << 0 << int(Qt::Key_Return) << 0;
        QTest::newRow("Enter no segundo") << 1 << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter do teclado numérico") << 1 << int(Qt::Key_Enter) << 1;
        QTest::newRow("Espaço no segundo") << 1 << int(Qt::Key_Space) << 1;
        QTest::newRow("Esc") << 1 << int(Qt::Key_Escape) << 99;
    }
    void teclado()
    {
        QFETCH(int, tabs);
        QFETCH(int, tecla);
        QFETCH(int, esperado);
        // ShowMessage blocks in the dialog's loop, so the keys are sent from a timer that runs
        // once that loop is up.
        QTimer::singleShot(0, [tabs, tecla] {
            auto* d = qobject_cast<TFormMensagem*>(QApplication::activeModalWidget());
            if (!d)
                return;
            // A key that presses nothing leaves the dialog open: close it so the test fails.
            QTimer::singleShot(3000, d, &QDialog::reject);
            // Each Tab moves the focus one button along before the tested key is pressed on the
            // focused one.
            for (int i = 0; i < tabs; ++i)
                QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            QTest::keyClick(d->focusWidget(), Qt::Key(tecla));
        });
        QCOMPARE(TUtil::ShowMessage("Confirma?", "Pergunta", {"Sim", "Não"}, MessagePergunta), esperado);
    }

    void semTelaResponde()
    {
        // From here no dialog is shown, so each answer below depends on the captions alone: 1 for
        // Sim/Não, 0 for a lone OK and 99 with none.
        SemTela::ativar();
        // Never blocks: the last caption is the safe answer.
        QCOMPARE(TUtil::ShowMessage("Deseja atualizar?", "Pergunta", {"Sim", "Não"}, MessagePergunta), 1);
        QCOMPARE(TUtil::ShowMessage("Aviso", "Aviso", {"OK"}, MessageAviso), 0);
        QCOMPARE(TUtil::ShowMessage("Nada", "Aviso", {}, MessageAviso), 99);
    }
};

QTEST_MAIN(TstMensagem)
#include "tst_mensagem.moc"
