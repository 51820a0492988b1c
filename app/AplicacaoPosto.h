#pragma once
#include "base/Erro.h"
#include "base/LogAutomacao.h"

#include <QEvent>
#include <QObject>

// The application object, with a window (QApplication) or without (QCoreApplication).
// Every handler catches its own errors; one that still escapes ends here, as the
// last resort, instead of ending the program: one line in LogAutomacao.txt, nothing
// on screen.
template <class Base>
class AplicacaoPosto : public Base {
public:
    using Base::Base;

    bool notify(QObject* receptor, QEvent* evento) override
    {
        try {
            return Base::notify(receptor, evento);
        } catch (const std::exception& e) {
            LogAutomacao::erroNaoTratado(mensagemDe(e));
        } catch (...) {
            LogAutomacao::erroNaoTratado(QStringLiteral("Erro desconhecido"));
        }
        return false;
    }
};
