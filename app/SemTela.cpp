#include "app/SemTela.h"

#include "base/LogTela.h"

#include <QtGlobal>
#include <atomic>

namespace {
std::atomic<bool> ligado{false};
}

bool SemTela::faltaDisplay()
{
#ifdef Q_OS_WIN
    return false;
#else
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#endif
}

void SemTela::ativar()
{
    ligado = true;
    LogTela::definirEco(true);
}

bool SemTela::ativo()
{
    return ligado;
}
