#pragma once
#include <QString>

// The station folder: where the settings files, the log file and the update files live.
// It is the executable's folder unless the command line names another one.
namespace PastaPosto {
QString caminho();
void definir(const QString& pasta);
// Path of a file of the station folder.
QString arquivo(const QString& nome);
}
