#pragma once
#include <QString>
#include <QStringList>

// Installs an update archive into the executable's folder, in the process (libarchive
// reads RAR, zip or tar by content). As the archiver's "e" command, every file lands
// in the folder without its stored folders. Nothing in the folder changes until the
// whole archive has been unpacked beside it and is known to hold the executable; a
// failure while moving the files in puts the previous ones back.
namespace InstalacaoAtualizacao {

// Unpacks 'arquivo' into a temporary folder inside 'pasta' and returns the names
// unpacked. Refused: an entry that is not a plain file or folder (a link, a device),
// an absolute name or one with "..", two files of the same name. Raises Erro.
QStringList extrair(const QString& arquivo, const QString& destino);

// The whole install: the old 'executavel' becomes 'backup' (an older backup is
// deleted first) and the archive's files take their places. Raises Erro, with the
// previous executable and files back in place.
void instalar(const QString& arquivo, const QString& pasta, const QString& executavel, const QString& backup);

}
