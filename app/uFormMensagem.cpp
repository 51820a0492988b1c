/*
 * Builds and runs the program's modal message box. ShowMessage does one of two things: without a
 * screen it writes "title: text" to standard output, and otherwise it creates a dialog, has
 * preparar fill it and runs it. Each button carries its caption index in the "indice" property,
 * and DoButtonClick copies that index into Resultado before accepting. The window starts nearly
 * opaque and a 15 ms timer brings it to full opacity.
 */
#include "app/uFormMensagem.h"

#include "app/Imagens.h"
#include "app/SemTela.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// Sizes are in pixels, matching the dialog's fixed pixel geometry.
QFont fonte(const QString& familia, int pixels, bool negrito)
{
    QFont f(familia);
    f.setPixelSize(pixels);
    f.setBold(negrito);
    return f;
}

// A plain coloured rectangle at fixed geometry; the dialog is placed by hand in absolute
// coordinates, except inside the text panel, which uses a layout.
QWidget* painel(QWidget* pai, const QRect& r, const QString& cor)
{
    auto* p = new QWidget(pai);
    p->setGeometry(r);
    p->setAutoFillBackground(true);
    p->setStyleSheet(QStringLiteral("background-color: %1;").arg(cor));
    return p;
}

}

TFormMensagem::TFormMensagem(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    iniciarImagens();
    setFixedSize(600, 300);
    // Closing a message must never end the program while the main window sits in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    setStyleSheet(QStringLiteral("TFormMensagem { background-color: white; }"));
    // Starts at 240 of 255; tmrFadeTimer raises it.
    setWindowOpacity(opacidade_ / 255.0);

    pnlTopo = painel(this, {0, 0, 600, 30}, QStringLiteral("black"));
    lblCaption = new QLabel(QStringLiteral("Mensagem"), pnlTopo);
    lblCaption->setGeometry(5, 0, 590, 30);
    lblCaption->setFont(fonte(QStringLiteral("Trebuchet MS"), 16, true));
    lblCaption->setStyleSheet(QStringLiteral("color: white;"));

    // The body (black) shows between the panels as thin borders.
    painel(this, {0, 30, 600, 270}, QStringLiteral("black"));
    pnlIcone = painel(this, {3, 30, 130, 197}, QStringLiteral("white"));
    // All four pictures sit hidden at the same spot in the icon panel; preparar shows at most one
    // of them, and none for an unknown kind.
    imgErro = figura(QStringLiteral("erro"));
    imgPergunta = figura(QStringLiteral("pergunta"));
    imgConfirma = figura(QStringLiteral("confirma"));
    imgAviso = figura(QStringLiteral("aviso"));
    pnlBotoes = painel(this, {3, 227, 594, 70}, QStringLiteral("#F2F2F2"));

    pnlMensagem = painel(this, {133, 30, 467, 197}, QStringLiteral("white"));
    auto* lay = new QVBoxLayout(pnlMensagem);
    lay->setContentsMargins(15, 15, 10, 0);
    lay->setSpacing(10);
    lblTitulo = new QLabel(pnlMensagem);
    lblTitulo->setFont(fonte(QStringLiteral("Museo sans 500"), 19, true));
    lblTitulo->setStyleSheet(QStringLiteral("color: black;"));
    lay->addWidget(lblTitulo);
    sbMensagem = new QScrollArea(pnlMensagem);
    sbMensagem->setFrameShape(QFrame::NoFrame);
    sbMensagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbMensagem->setWidgetResizable(true);
    lblMensagem = new QLabel;
    lblMensagem->setWordWrap(true);
    lblMensagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMensagem->setContentsMargins(5, 5, 5, 5);
    lblMensagem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblMensagem->setFont(fonte(QStringLiteral("Museo Sans 500"), 16, false));
    lblMensagem->setStyleSheet(QStringLiteral("color: black; background: white;"));
    sbMensagem->setWidget(lblMensagem);
    lay->addWidget(sbMensagem, 1);

    btnModelo = new QPushButton(this);
    btnModelo->setFont(fonte(QStringLiteral("Museo Sans 500"), 13, false));
    btnModelo->setCursor(Qt::PointingHandCursor);
    btnModelo->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid black; background: white; color: black; }"
        "QPushButton:hover, QPushButton:pressed, QPushButton:checked, QPushButton:focus"
        " { background: white; border: 1px solid black; }"
        "QPushButton:disabled { background: white; color: black; border: 1px solid black; }"));
    btnModelo->hide();

    tmrFade = new QTimer(this);
    tmrFade->setInterval(15);
    connect(tmrFade, &QTimer::timeout, this, &TFormMensagem::tmrFadeTimer);
    tmrFade->start();

    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

QLabel* TFormMensagem::figura(const QString& arquivo)
{
    auto* l = new QLabel(pnlIcone);
    l->setGeometry(3, 50, 124, 100);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setPixmap(QPixmap(QStringLiteral(":/imagens/%1.png").arg(arquivo))
                     .scaled(124, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    l->hide();
    return l;
}

void TFormMensagem::tmrFadeTimer()
{
    // 240 + 15 = 255 on the first tick, so the fade ends after a single 15 ms step; the mask keeps
    // the value within 0..255.
    opacidade_ = (opacidade_ + 15) & 0xFF;
    setWindowOpacity(opacidade_ / 255.0);
    if (opacidade_ == 255)
        tmrFade->stop();
}

QList<QRect> TFormMensagem::geometriaBotoes(const QStringList& Botoes)
{
    // Example: captions "Sim" and "Não" leave W at 15. With n = 2 the left edge is (600 − 270) / 2
    // = 165 and each button is 120 wide, so they sit at x 165 and 290. An empty list gives no
    // rectangles.
    qsizetype w = 15;
    for (const QString& b : Botoes)
        w = std::max(w, b.size());
    const int n = int(Botoes.size());
    int esquerda = (600 - 9 * int(w) * n) / 2;
    QList<QRect> r;
    for (int i = 0; i < n; ++i) {
        r << QRect(esquerda, 242, 8 * int(w), 40);
        esquerda += 8 * int(w) + 5;
    }
    return r;
}

void TFormMensagem::preparar(const QString& Mensagem, const QString& Titulo, const QStringList& Botoes,
                             int TipoMess)
{
    switch (TipoMess) {
    case MessageAviso:
    case MessageAtencao: imgAviso->show(); break;
    case MessagePergunta: imgPergunta->show(); break;
    case MessageConfirma: imgConfirma->show(); break;
    case MessageError: {
        QFont f = lblMensagem->font();
        f.setBold(true);
        lblMensagem->setFont(f);
        imgErro->show();
        break;
    }
    default: break;
    }
    lblTitulo->setText(Titulo);
    lblMensagem->setText(Mensagem);

    const QList<QRect> geometria = geometriaBotoes(Botoes);
    for (int i = 0; i < Botoes.size(); ++i) {
        auto* b = new QPushButton(Botoes[i], this);
        b->setFont(btnModelo->font());
        b->setCursor(btnModelo->cursor());
        b->setStyleSheet(btnModelo->styleSheet());
        // Enter presses the focused button, as Space does.
        b->setAutoDefault(true);
        b->setGeometry(geometria[i]);
        b->setFocusPolicy(Qt::StrongFocus);
        // This index, counted from 0 in caption order, is what ShowMessage returns when the button
        // is pressed.
        b->setProperty("indice", i);
        connect(b, &QPushButton::clicked, this, [b] { TUtil::DoButtonClick(b); });
        b->raise();
        botoes << b;
    }
    // Focusing the first button lets Enter or Space choose it; with no buttons, a close such as
    // Escape leaves Resultado at 99.
    if (!botoes.isEmpty())
        botoes.first()->setFocus();
}

void TUtil::DoButtonClick(QAbstractButton* Sender)
{
    // The button's top-level window is the dialog that created it; buttons in any other window are
    // ignored.
    if (auto* dialogo = qobject_cast<TFormMensagem*>(Sender->window())) {
        dialogo->Resultado = Sender->property("indice").toInt();
        dialogo->accept();
    }
}

int TUtil::ShowMessage(const QString& Mensagem, const QString& Titulo, const QStringList& Botoes,
                       TipoMensagem TipoMess)
{
    if (SemTela::ativo()) {
        const QByteArray linha = (Titulo + QStringLiteral(": ") + Mensagem).toUtf8();
        std::fwrite(linha.constData(), 1, size_t(linha.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        // With no screen nobody can answer, so the last caption's index is returned without
        // asking: {"Sim", "Não"} gives 1, and no captions give 99.
        return Botoes.isEmpty() ? 99 : int(Botoes.size()) - 1;
    }
    TFormMensagem dialogo;
    dialogo.preparar(Mensagem, Titulo, Botoes, TipoMess);
    // 99 is the result when the dialog ends without a button press, for example by Escape.
    dialogo.Resultado = 99;
    dialogo.exec();
    return dialogo.Resultado;
}
