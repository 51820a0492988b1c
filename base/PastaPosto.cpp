/*
 * Holds the station folder behind a mutex, and gives the executable's folder while none has been
 * set.
 */
#include "base/PastaPosto.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

namespace {
QMutex trava;
QString pasta;
}

QString PastaPosto::caminho()
{
    QMutexLocker lk(&trava);
    if (pasta.isEmpty())
        return QCoreApplication::applicationDirPath();
    return pasta;
}

void PastaPosto::definir(const QString& novaPasta)
{
    QMutexLocker lk(&trava);
    // The path is stored absolute, so a relative one is resolved against the current directory at
    // the moment of the call.
    pasta = QDir(novaPasta).absolutePath();
}

QString PastaPosto::arquivo(const QString& nome)
{
    return QDir(caminho()).filePath(nome);
}
