/*
 * Watches one file through a descriptor, or a Windows handle, held open from vigiar until soltar
 * or destruction. estado first checks that the path still names the same file, by volume and file
 * index on Windows and by device and inode elsewhere. It then reads, from offset 0, as many bytes
 * as the expected start and compares them. Because the open file survives a rename or delete, a
 * new file at the path is told apart from the watched one being rewritten. With nothing watched,
 * estado reports Igual.
 */
#include "base/VigiaArquivo.h"

#include <QDir>
#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

VigiaArquivo::~VigiaArquivo()
{
    soltar();
}

#ifdef _WIN32

namespace {
// Others may still write, rename and delete the file while it is watched.
HANDLE abrirParaLer(const QString& arquivo)
{
    // OPEN_EXISTING makes a missing file fail instead of being created, so vigiar returns false
    // and estado reports Apagado.
    return CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(arquivo).utf16()), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool mesmoArquivo(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y)
           && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh
           && x.nFileIndexLow == y.nFileIndexLow;
}
}

bool VigiaArquivo::vigiar(const QString& arquivo, QByteArray inicio)
{
    // Releasing any previous file first is why a failed open leaves nothing watched.
    soltar();
    const HANDLE h = abrirParaLer(arquivo);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    handle_ = h;
    arquivo_ = arquivo;
    inicio_ = std::move(inicio);
    return true;
}

void VigiaArquivo::soltar()
{
    if (handle_)
        CloseHandle(handle_);
    handle_ = nullptr;
}

VigiaArquivo::Estado VigiaArquivo::estado() const
{
    if (!handle_)
        return Estado::Igual;
    const HANDLE agora = abrirParaLer(arquivo_);
    if (agora == INVALID_HANDLE_VALUE)
        return Estado::Apagado;
    const bool mesmo = mesmoArquivo(agora, handle_);
    CloseHandle(agora);
    if (!mesmo)
        return Estado::Substituido;
    QByteArray lido(inicio_.size(), '\0');
    // A zeroed OVERLAPPED makes the read start at offset 0 each time, whatever earlier reads did
    // to the position.
    OVERLAPPED posicao{};
    DWORD n = 0;
    const bool ok = ReadFile(handle_, lido.data(), DWORD(lido.size()), &n, &posicao);
    return ok && n == DWORD(lido.size()) && lido == inicio_ ? Estado::Igual : Estado::Alterado;
}

#else

bool VigiaArquivo::vigiar(const QString& arquivo, QByteArray inicio)
{
    soltar();
    const int fd = ::open(QFile::encodeName(arquivo).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    fd_ = fd;
    arquivo_ = arquivo;
    inicio_ = std::move(inicio);
    return true;
}

void VigiaArquivo::soltar()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

VigiaArquivo::Estado VigiaArquivo::estado() const
{
    if (fd_ < 0)
        return Estado::Igual;
    struct stat caminho {};
    struct stat aberto {};
    if (::stat(QFile::encodeName(arquivo_).constData(), &caminho) != 0)
        return Estado::Apagado;
    if (::fstat(fd_, &aberto) != 0 || caminho.st_dev != aberto.st_dev || caminho.st_ino != aberto.st_ino)
        return Estado::Substituido;
    QByteArray lido(inicio_.size(), '\0');
    // pread reads at offset 0 without depending on the descriptor's position. A short read, as
    // from a truncated file, counts as Alterado. An empty expected start gives Igual whenever the
    // path still names the same file.
    const ssize_t n = ::pread(fd_, lido.data(), size_t(lido.size()), 0);
    return n == lido.size() && lido == inicio_ ? Estado::Igual : Estado::Alterado;
}

#endif
