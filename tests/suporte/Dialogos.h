#pragma once
#include "app/uFormMensagem.h"
#include "app/uFormSenha.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

// Answers the modal dialogs a call opens, one step per dialog, in order.
class Dialogos : public QObject {
public:
    // A message dialog: remember its text, press button `botao` (99: close it otherwise).
    Dialogos& mensagem(int botao)
    {
        passos_.append([this, botao](QWidget* w) {
            auto* d = qobject_cast<TFormMensagem*>(w);
            if (!d)
                return false;
            vistas << d->lblMensagem->text();
            QTimer::singleShot(0, d, [d, botao] {
                if (botao == 99)
                    d->reject();
                else
                    d->botoes.at(botao)->click();
            });
            return true;
        });
        return *this;
    }
    // The password prompt: type `texto`, then press OK (or "X" when fechar).
    Dialogos& senha(const QString& texto, bool fechar = false, bool enter = false)
    {
        passos_.append([texto, fechar, enter](QWidget* w) {
            auto* d = qobject_cast<TFormSenha*>(w);
            if (!d)
                return false;
            d->EditSenha->setText(texto);
            QTimer::singleShot(0, d, [d, fechar, enter] {
                if (fechar)
                    d->btnFechar->click();
                else if (enter)
                    emit d->EditSenha->returnPressed();
                else
                    d->btnOk->click();
                // After a refused password the prompt takes the next step.
                d->setProperty("respondido", false);
            });
            return true;
        });
        return *this;
    }
    Dialogos()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // A dialog that was answered and is still up (the prompt after a wrong
            // password) waits for its next step only once it is active again.
            if (!w || passos_.isEmpty() || w->property("respondido").toBool())
                return;
            if (passos_.first()(w)) {
                w->setProperty("respondido", true);
                passos_.removeFirst();
            }
        });
        timer_.start();
    }
    bool terminou() const { return passos_.isEmpty(); }
    QStringList vistas;

private:
    QList<std::function<bool(QWidget*)>> passos_;
    QTimer timer_;
};
