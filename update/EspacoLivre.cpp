/*
 * Finds the free bytes on a folder's disk, first through QStorageInfo and, when Qt cannot place
 * the folder, through statvfs or GetDiskFreeSpaceExW. exigir turns that answer into an Erro when a
 * download would not fit.
 */
#include "update/EspacoLivre.h"

#include "base/Erro.h"

#include <QFile>
#include <QStorageInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/statvfs.h>
#endif

std::optional<qint64> EspacoLivre::doSistema(const QString& pasta)
{
#ifdef _WIN32
    ULARGE_INTEGER livre{};
    if (!GetDiskFreeSpaceExW(reinterpret_cast<LPCWSTR>(pasta.utf16()), &livre, nullptr, nullptr))
        return std::nullopt;
    return qint64(livre.QuadPart);
#else
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(pasta).constData(), &s) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000 bytes.
    return qint64(s.f_bavail) * qint64(s.f_frsize);
#endif
}

std::optional<qint64> EspacoLivre::daPasta(const QString& pasta)
{
    QStorageInfo disco(pasta);
    // Reads current values rather than those cached at construction.
    disco.refresh();
    if (disco.isValid() && disco.isReady())
        return disco.bytesAvailable();
    return doSistema(pasta);
}

void EspacoLivre::exigir(const QString& pasta, qint64 tamanho)
{
    const std::optional<qint64> livre = daPasta(pasta);
    if (!livre)
        throw Erro(QStringLiteral("Não foi possível saber o espaço livre da pasta do posto %1: "
                                  "o arquivo de atualização de %2 bytes não será baixado")
                       .arg(pasta)
                       .arg(tamanho));
    // A file exactly the size of the free room still passes.
    if (tamanho > *livre)
        throw Erro(QStringLiteral("O arquivo de atualização tem %1 bytes e a pasta do posto %2 tem só %3 bytes livres")
                       .arg(tamanho)
                       .arg(pasta)
                       .arg(*livre));
}
