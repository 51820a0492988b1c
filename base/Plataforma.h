#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// What differs between the stations' Windows and the Linux build, behind small functions.
namespace Plataforma {

// The system-wide single-instance guard. Windows: the named mutex; Linux: an flock'ed
// lock file (the kernel releases it when a process dies, so a crashed instance's guard
// is taken over). BRIMO_GUARDA names another lock file (parallel tests).
class GuardaInstancia {
public:
    GuardaInstancia() = default;
    ~GuardaInstancia();
    GuardaInstancia(const GuardaInstancia&) = delete;
    GuardaInstancia& operator=(const GuardaInstancia&) = delete;

    // False when another process holds the guard, or when the guard itself cannot be
    // used; then falha() says what is wrong (empty when another process holds it).
    bool tomar(const QString& nome);
    const QString& falha() const { return falha_; }

private:
    QString falha_;
#ifdef Q_OS_WIN
    void* mutex_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Lets the operating system trim the process's working set. Errors are ignored.
void aparaMemoria();
// The computer's network (NetBIOS) name; empty when unknown.
QString nomeComputador();
// Starts a program through the shell without waiting for it.
bool executarNoShell(const QString& programa, const QStringList& argumentos = {});

}
