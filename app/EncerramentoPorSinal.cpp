/*
 * Turns a termination request into the pedido signal, delivered through the Qt event loop. On
 * Windows a console control handler queues pedido on the created instance. Elsewhere the signal
 * handler writes one byte into a socket pair, and a QSocketNotifier on the other end reads it and
 * emits pedido on the object's thread. criada, a QPointer, holds the last instance built and
 * becomes null once it is destroyed.
 */
#include "app/EncerramentoPorSinal.h"

#include <QPointer>
#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
QPointer<EncerramentoPorSinal> criada;
}

EncerramentoPorSinal* EncerramentoPorSinal::instancia()
{
    return criada;
}

#ifdef Q_OS_WIN

namespace {

BOOL WINAPI aoControle(DWORD tipo)
{
    // Any other console event returns FALSE, so the next handler in the chain deals with it.
    if (tipo != CTRL_C_EVENT && tipo != CTRL_BREAK_EVENT && tipo != CTRL_CLOSE_EVENT)
        return FALSE;
    if (criada)
        QMetaObject::invokeMethod(criada, "pedido", Qt::QueuedConnection);
    return TRUE;
}
}

EncerramentoPorSinal::EncerramentoPorSinal(QObject* parent) : QObject(parent)
{
    criada = this;
    SetConsoleCtrlHandler(aoControle, TRUE);
}

EncerramentoPorSinal::~EncerramentoPorSinal()
{
    SetConsoleCtrlHandler(aoControle, FALSE);
}

#else

namespace {
int par[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void aoSinal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(par[0], &c, 1);
}
}

EncerramentoPorSinal::EncerramentoPorSinal(QObject* parent) : QObject(parent)
{
    criada = this;
    // If the pair cannot be made, no handler is installed and notificador_ stays null, so the
    // destructor does nothing.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0)
        return;
    notificador_ = new QSocketNotifier(par[1], QSocketNotifier::Read, this);
    connect(notificador_, &QSocketNotifier::activated, this, [this] {
        char c;
        [[maybe_unused]] const auto n = ::read(par[1], &c, 1);
        emit pedido();
    });
    struct sigaction sa{};
    sa.sa_handler = aoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

EncerramentoPorSinal::~EncerramentoPorSinal()
{
    if (!notificador_)
        return;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    delete notificador_;
    ::close(par[0]);
    ::close(par[1]);
    par[0] = par[1] = -1;
}

#endif
