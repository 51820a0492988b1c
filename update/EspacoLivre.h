#pragma once
#include <QString>

#include <optional>

// Free room of a folder's disk, asked before a download fills it.
namespace EspacoLivre {
// Bytes free to this user: the disk as Qt finds it among the mounts, or else (a chroot,
// a container that hides them) the system's own call on the folder. Empty when neither
// answers.
std::optional<qint64> daPasta(const QString& pasta);
// The system's own call alone (statvfs, GetDiskFreeSpaceExW).
std::optional<qint64> doSistema(const QString& pasta);
// Raises Erro when a file of this size does not fit, or when the room cannot be known.
void exigir(const QString& pasta, qint64 tamanho);
}
