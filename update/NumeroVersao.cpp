/*
 * Parses a dotted version into a list of 32-bit parts and orders two versions part by part. The
 * parsed list is the only state, so comparing never reads the text again.
 */
#include "update/NumeroVersao.h"

#include <algorithm>

NumeroVersao::NumeroVersao(const QString& texto)
{
    QList<quint32> partes;
    for (const QString& parte : texto.split(QLatin1Char('.'))) {
        // Only ASCII digits pass, so signs, spaces and empty parts fail here before toUInt is
        // asked.
        const bool digitos = !parte.isEmpty() && std::all_of(parte.cbegin(), parte.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        bool ok = false;
        const quint32 n = digitos ? parte.toUInt(&ok) : 0;
        if (!ok)
            return;  // reads as 0
        partes.append(n);
    }
    // Assigned only after every part parsed, so one bad part leaves the list empty instead of half
    // filled.
    partes_ = partes;
}

std::strong_ordering NumeroVersao::operator<=>(const NumeroVersao& outra) const
{
    const qsizetype n = std::max(partes_.size(), outra.partes_.size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 a = partes_.value(i, 0);
        const quint32 b = outra.partes_.value(i, 0);
        if (a != b)
            return a <=> b;
    }
    return std::strong_ordering::equal;
}
