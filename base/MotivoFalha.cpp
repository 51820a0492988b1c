/*
 * Writes a repeating fault's cause to LogAutomacao.txt only when the cause changes, and one
 * recovery line when the fault ends.
 */
#include "base/MotivoFalha.h"

#include "base/ArquivoIni.h"
#include "base/LogAutomacao.h"

#include <QFileInfo>

void MotivoFalha::falhou(const QString& linha)
{
    // The same cause, repeated on every tick, writes nothing. A different cause is written at
    // once.
    if (linha == atual_)
        return;
    atual_ = linha;
    LogAutomacao::adicionar(linha);
}

void MotivoFalha::normalizou()
{
    // While no fault is going on, repeated calls write nothing.
    if (atual_.isEmpty())
        return;
    atual_.clear();
    if (!normal_.isEmpty())
        LogAutomacao::adicionar(normal_);
}

QString MotivoFalha::ilegivel(const ArquivoIni& ini)
{
    if (ini.erroLeitura().isEmpty())
        return {};
    return QStringLiteral(" - %1 não pode ser lido: %2").arg(QFileInfo(ini.caminho()).fileName(), ini.erroLeitura());
}
