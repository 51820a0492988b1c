/*
 * Implements the platform functions twice: for Windows through the Win32 API, and for Linux
 * through POSIX calls and Qt. The instance guard is held by its GuardaInstancia object. The
 * Windows mutex handle or the Linux locked descriptor is let go in the destructor, so the guard
 * lasts as long as that object.
 */
#include "base/Plataforma.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shellapi.h>
#else
#include <QHostInfo>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace Plataforma {

#ifdef Q_OS_WIN

namespace {
QString mensagemDoSistema(DWORD erro)
{
    wchar_t* texto = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, erro, 0, reinterpret_cast<LPWSTR>(&texto), 0, nullptr);
    // The system's text for the error code, or the bare number when FormatMessageW gives none.
    const QString r = n ? QString::fromWCharArray(texto, int(n)).trimmed() : QString::number(erro);
    LocalFree(texto);
    return r;
}
}

GuardaInstancia::~GuardaInstancia()
{
    if (mutex_) {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
}

bool GuardaInstancia::tomar(const QString& nome)
{
    // CreateMutexW also opens a mutex another instance already made, so a null handle means rights
    // or a bad name, not an existing guard.
    mutex_ = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(nome.utf16()));
    if (!mutex_) {
        // Access denied: the mutex exists, made by another instance under other rights.
        const DWORD erro = GetLastError();
        if (erro != ERROR_ACCESS_DENIED)
            falha_ = QStringLiteral("Não foi possível criar o mutex de instância única \"%1\": %2")
                         .arg(nome, mensagemDoSistema(erro));
        return false;
    }
    // WAIT_ABANDONED: the holder crashed; the mutex is ours now.
    const DWORD r = WaitForSingleObject(mutex_, 0);
    if (r == WAIT_FAILED)
        falha_ = QStringLiteral("Não foi possível tomar o mutex de instância única \"%1\": %2")
                     .arg(nome, mensagemDoSistema(GetLastError()));
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void aparaMemoria()
{
    HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId());
    if (h) {
        // Passing -1 for both sizes asks Windows to remove as many pages as it can from the
        // working set.
        SetProcessWorkingSetSize(h, static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
        CloseHandle(h);
    }
}


QString nomeComputador()
{
    wchar_t nome[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD tamanho = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(nome, &tamanho))
        return {};
    // On success tamanho holds the character count without the terminating null.
    return QString::fromWCharArray(nome, int(tamanho));
}

bool executarNoShell(const QString& programa, const QStringList& argumentos)
{
    const QString params = argumentos.join(QLatin1Char(' '));
    const auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open",
        reinterpret_cast<LPCWSTR>(programa.utf16()),
        params.isEmpty() ? nullptr : reinterpret_cast<LPCWSTR>(params.utf16()), nullptr, SW_SHOWNORMAL));
    // The arguments are joined with plain spaces and not quoted, so one containing a space reaches
    // the program as two. ShellExecuteW reports success with a value above 32.
    return r > 32;
}

#else

GuardaInstancia::~GuardaInstancia()
{
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {
QString arquivoDaGuarda(const QString& nome)
{
    // A path from BRIMO_GUARDA is used as it stands, with no ".lock" appended.
    const QString env = qEnvironmentVariable("BRIMO_GUARDA");
    if (!env.isEmpty())
        return env;
    // /tmp, not the per-user runtime folder: the guard is system-wide.
    return QDir(QDir::tempPath()).filePath(nome + QStringLiteral(".lock"));
}
}

bool GuardaInstancia::tomar(const QString& nome)
{
    const QByteArray caminho = QFile::encodeName(arquivoDaGuarda(nome));
    // Open before creating: another user's lock file in /tmp can still be locked read-only.
    fd_ = ::open(caminho.constData(), O_RDONLY | O_CLOEXEC);
    // Only a missing file is created; any other open error is reported below.
    if (fd_ < 0 && errno == ENOENT)
        fd_ = ::open(caminho.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        falha_ = QStringLiteral("Não foi possível abrir o arquivo de trava de instância única %1: %2")
                     .arg(QFile::decodeName(caminho), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another process holds the lock, so falha_ stays empty as the header
        // promises.
        if (errno != EWOULDBLOCK)
            falha_ = QStringLiteral("Não foi possível travar o arquivo de instância única %1: %2")
                         .arg(QFile::decodeName(caminho), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

void aparaMemoria()
{
    // glibc's call that gives free heap memory back to the system.
    malloc_trim(0);
}


QString nomeComputador()
{
    // NetBIOS names are at most 15 characters, upper case.
    return QHostInfo::localHostName().section(QLatin1Char('.'), 0, 0).left(15).toUpper();
}

bool executarNoShell(const QString& programa, const QStringList& argumentos)
{
    // True when the process was started.
    return QProcess::startDetached(programa, argumentos);
}

#endif

}
