/*
 * Routes every event through QApplication::notify; an exception that escapes a handler becomes one
 * "-"-prefixed line in LogAutomacao, and that event returns false instead of ending the program.
 */
#include "app/AplicacaoPosto.h"

#include "base/Erro.h"
#include "base/LogAutomacao.h"

AplicacaoPosto::AplicacaoPosto(int& argc, char** argv) : QApplication(argc, argv) {}

bool AplicacaoPosto::notify(QObject* receptor, QEvent* evento)
{
    try {
        return QApplication::notify(receptor, evento);
    } catch (const std::exception& e) {
        ApplicationEvents1Exception(mensagemDe(e));
    } catch (...) {
        ApplicationEvents1Exception(QStringLiteral("Erro desconhecido"));
    }
    return false;
}

void AplicacaoPosto::ApplicationEvents1Exception(const QString& mensagem)
{
    LogAutomacao::adicionar(QStringLiteral("-") + mensagem);
}
