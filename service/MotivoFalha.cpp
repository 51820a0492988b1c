/*
 * Writes a failure cause to the log only when it changes, and writes the recovery line once.
 */
#include "service/MotivoFalha.h"

#include "base/LogAutomacao.h"

#include <QFile>
#include <QFileInfo>

void MotivoFalha::falhou(const QString& linha)
{
    if (linha == atual_)
        return;
    atual_ = linha;
    LogAutomacao::adicionar(linha);
}

void MotivoFalha::normalizou()
{
    if (atual_.isEmpty())
        return;
    atual_.clear();
    LogAutomacao::adicionar(QStringLiteral(" - Conexão com o servidor restabelecida"));
}

QString MotivoFalha::ilegivel(const QString& caminho)
{
    QFile f(caminho);
    // A missing file or one that opens gives an empty result. Only an existing file that cannot be
    // opened gives a line.
    if (!f.exists() || f.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral(" - %1 não pode ser lido: %2").arg(QFileInfo(caminho).fileName(), f.errorString());
}
