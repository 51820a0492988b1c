/*
 * A modal password prompt drawn with a style sheet: a black title bar with a close "X", a masked
 * entry box, an OK button on a black panel and a grey hint taken from SenhaConfiguracao. The OK
 * button and Enter in the box both lead to btnOkClick. It accepts only when
 * SenhaConfiguracao::verificar reports the password correct. Any other result shows an error and
 * leaves the prompt open for another try.
 */
#include "app/uFormSenha.h"

#include "app/MyUtil.h"
#include "base/SenhaConfiguracao.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFormSenha::TFormSenha(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(360, 250);
    // Closing a message must never end the program while the main window sits in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("TFormSenha"));
    setStyleSheet(QStringLiteral(
        "#TFormSenha { background: white; border: 1px solid black; }"
        "#pnlTopo { background: black; }"
        "#pnlTopo QLabel, #pnlTopo QPushButton { color: white; background: black; border: none;"
        " font: bold 16px 'Trebuchet MS'; }"
        "#PanelBtnOk { background: black; }"
        "#PanelBtnOk QPushButton { color: white; background: black; border: none; font: bold 14px; }"));

    auto* pnlTopo = new QWidget(this);
    pnlTopo->setObjectName(QStringLiteral("pnlTopo"));
    // A plain QWidget paints a style-sheet background only with this attribute, so without it the
    // black bars would not show.
    pnlTopo->setAttribute(Qt::WA_StyledBackground);
    auto* topo = new QHBoxLayout(pnlTopo);
    topo->setContentsMargins(8, 0, 0, 0);
    LabelTitulo = new QLabel(QStringLiteral("Segurança"), pnlTopo);
    btnFechar = new QPushButton(QStringLiteral("X"), pnlTopo);
    btnFechar->setFixedSize(30, 30);
    btnFechar->setCursor(Qt::PointingHandCursor);
    // Neither button is auto-default, so Enter in the password box is handled through
    // returnPressed by EditSenhaKeyPress and not also as a click on a default button.
    btnFechar->setAutoDefault(false);
    topo->addWidget(LabelTitulo, 1);
    topo->addWidget(btnFechar);
    pnlTopo->setFixedHeight(30);

    LabelInstrucao = new QLabel(QStringLiteral("Digite a Senha"), this);
    LabelInstrucao->setAlignment(Qt::AlignCenter);
    QFont f = LabelInstrucao->font();
    f.setPixelSize(16);
    LabelInstrucao->setFont(f);

    EditSenha = new QLineEdit(this);
    EditSenha->setEchoMode(QLineEdit::Password);
    EditSenha->setAlignment(Qt::AlignCenter);
    EditSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    EditSenha->setFixedHeight(30);

    PanelBtnOk = new QWidget(this);
    PanelBtnOk->setObjectName(QStringLiteral("PanelBtnOk"));
    PanelBtnOk->setAttribute(Qt::WA_StyledBackground);
    PanelBtnOk->setFixedSize(120, 36);
    auto* pnl = new QHBoxLayout(PanelBtnOk);
    pnl->setContentsMargins(0, 0, 0, 0);
    btnOk = new QPushButton(QStringLiteral("OK"), PanelBtnOk);
    btnOk->setCursor(Qt::PointingHandCursor);
    btnOk->setAutoDefault(false);
    btnOk->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pnl->addWidget(btnOk);

    LabelDica = new QLabel(SenhaConfiguracao::dica(), this);
    LabelDica->setAlignment(Qt::AlignCenter);
    LabelDica->setWordWrap(true);
    LabelDica->setStyleSheet(QStringLiteral("color: gray;"));

    auto* lay = new QVBoxLayout(this);
    // The 1 px outer margin keeps the window's 1 px black style-sheet border visible around the
    // title bar.
    lay->setContentsMargins(1, 1, 1, 10);
    lay->addWidget(pnlTopo);
    auto* corpo = new QVBoxLayout;
    corpo->setContentsMargins(30, 10, 30, 0);
    corpo->setSpacing(12);
    corpo->addWidget(LabelInstrucao);
    corpo->addWidget(EditSenha);
    corpo->addWidget(PanelBtnOk, 0, Qt::AlignHCenter);
    corpo->addWidget(LabelDica);
    lay->addLayout(corpo, 1);

    connect(btnOk, &QPushButton::clicked, this, &TFormSenha::btnOkClick);
    connect(btnFechar, &QPushButton::clicked, this, &TFormSenha::btnFecharClick);
    connect(EditSenha, &QLineEdit::returnPressed, this, &TFormSenha::EditSenhaKeyPress);

    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

void TFormSenha::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    TUtil::ArredondaComponentes(PanelBtnOk);
    // Focus goes to the password box on every show, so the operator can type at once.
    EditSenha->setFocus();
}

void TFormSenha::btnOkClick()
{
    // Incorrect and undefined passwords keep the dialog open; only Correta ends exec with
    // Accepted.
    switch (SenhaConfiguracao::verificar(EditSenha->text())) {
    case SenhaConfiguracao::Verificacao::Correta:
        accept();
        break;
    case SenhaConfiguracao::Verificacao::Incorreta:
        TUtil::ShowMessage(QStringLiteral("A Senha Está Incorreta Favor Corrigir ou Contactar o Suporte"),
                           QStringLiteral("Erro"), {QStringLiteral("OK")}, MessageError);
        break;
    case SenhaConfiguracao::Verificacao::NaoDefinida:
        TUtil::ShowMessage(QStringLiteral("Nenhuma senha de configuração foi definida. "
                                          "Defina-a com a opção --definir-senha."),
                           QStringLiteral("Erro"), {QStringLiteral("OK")}, MessageError);
        break;
    }
}

void TFormSenha::EditSenhaKeyPress()
{
    // An empty or blank entry only gets a warning and is never checked. The OK button skips this
    // test and sends even an empty text to verificar.
    if (EditSenha->text().trimmed().isEmpty())
        TUtil::ShowMessage(QStringLiteral("Favor Preencher a Senha"), QStringLiteral("Aviso"),
                           {QStringLiteral("OK")}, MessageAviso);
    else
        btnOkClick();
}

void TFormSenha::btnFecharClick()
{
    // A rejected prompt makes the caller's exec return something other than Accepted, so
    // btnConfigurarClick leaves the configuration page closed.
    reject();
}
