#pragma once
#include "app/MyUtil.h"

#include <QDialog>
#include <QList>
#include <QRect>

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

// The message dialog behind TUtil::ShowMessage: 600 x 300, borderless, black title
// bar, the picture of the kind, title, text and one button per caption.
class TFormMensagem : public QDialog {
    Q_OBJECT
public:
    explicit TFormMensagem(QWidget* parent = nullptr);

    // Fills the dialog: picture, title, text (bold for errors) and the buttons.
    void preparar(const QString& Mensagem, const QString& Titulo, const QStringList& Botoes, int TipoMess);
    // Where the buttons of these captions go: width 8 W, W = longest caption (at
    // least 15), the row centred on 9 W per button, top 242, 5 px apart.
    static QList<QRect> geometriaBotoes(const QStringList& Botoes);

    QWidget* pnlTopo = nullptr;
    QLabel* lblCaption = nullptr;
    QWidget* pnlIcone = nullptr;
    QLabel* imgErro = nullptr;
    QLabel* imgPergunta = nullptr;
    QLabel* imgConfirma = nullptr;
    QLabel* imgAviso = nullptr;
    QWidget* pnlBotoes = nullptr;
    QWidget* pnlMensagem = nullptr;
    QLabel* lblTitulo = nullptr;
    QScrollArea* sbMensagem = nullptr;
    QLabel* lblMensagem = nullptr;
    QPushButton* btnModelo = nullptr;   // the look of every button; never shown
    QTimer* tmrFade = nullptr;
    QList<QPushButton*> botoes;

    int Resultado = 99;

private:
    void tmrFadeTimer();
    QLabel* figura(const QString& arquivo);
    int opacidade_ = 240;
};
