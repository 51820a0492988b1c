/*
 * A borderless update window with a moving picture, fixed captions, a status line and a progress
 * bar that stays hidden until the first progress report. status, progresso and downloadTerminado
 * only change widgets, so they can be called in any order. The picture is loaded again each time
 * the program shows the window.
 */
#include "app/uFormDownload.h"

#include "base/PastaPosto.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

TFormDownload::TFormDownload(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // With this attribute, the Escape close in keyPressEvent also deletes the window, so a holder
    // of its pointer must not use it after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(488, 309);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    ACBrGIF1 = new QLabel(this);
    ACBrGIF1->setAlignment(Qt::AlignCenter);
    Label2 = new QLabel(QStringLiteral("Atualizando..."), this);
    Label3 = new QLabel(QStringLiteral("BrimoPosto"), this);
    QFont grande = Label3->font();
    grande.setPointSize(24);
    grande.setBold(true);
    Label3->setFont(grande);
    Label1 = new QLabel(this);
    ProgressDownload = new QProgressBar(this);
    ProgressDownload->setTextVisible(false);
    ProgressDownload->hide();

    auto* v = new QVBoxLayout(this);
    v->addWidget(ACBrGIF1, 1);
    for (QLabel* l : {Label2, Label3, Label1}) {
        l->setAlignment(Qt::AlignCenter);
        v->addWidget(l);
    }
    v->addWidget(ProgressDownload);

    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

void TFormDownload::status(const QString& texto)
{
    Label1->setText(texto);
}

void TFormDownload::progresso(qint64 bytes, qint64 total)
{
    // QProgressBar takes int, so both values are clamped into 0..INT_MAX. A negative total becomes
    // 0, and with the minimum also 0 the bar shows as busy instead of as a fraction.
    ProgressDownload->setMaximum(int(std::clamp<qint64>(total, 0, INT_MAX)));
    ProgressDownload->setValue(int(std::clamp<qint64>(bytes, 0, INT_MAX)));
    ProgressDownload->show();
}

void TFormDownload::downloadTerminado()
{
    ProgressDownload->hide();
}

void TFormDownload::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Spontaneous shows come from the window system, such as a restore after minimising; only
    // shows made by the program reload the animation.
    if (!e->spontaneous())
        FormShow();
}

void TFormDownload::FormShow()
{
    // The station folder's picture when there is one, else the one the program ships.
    const QString arquivo = PastaPosto::arquivo(QStringLiteral("aguarde.gif"));
    // Deleting the previous movie keeps repeated shows from piling up movies parented to the
    // window.
    delete animacao_;
    animacao_ = new QMovie(QFile::exists(arquivo) ? arquivo : QStringLiteral(":/imagens/aguarde.gif"), {}, this);
    ACBrGIF1->setMovie(animacao_);
    animacao_->start();
}

void TFormDownload::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(e);
}
