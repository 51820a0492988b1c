#include "base/Crypt.h"

#include "base/Regional.h"

#include <QRandomGenerator>

namespace {

const QString& chave()
{
    static const QString k = QStringLiteral(BRIMO_CHAVE_CRYPT);
    return k;
}

QString hex2(int v)
{
    return QString::number(v, 16).toUpper().rightJustified(2, '0');
}

// A pair read as "$" + pair, as the stored format was written: a blank or a sign
// inside the pair is not a hexadecimal digit.
int lerHex(const QString& texto)
{
    return Regional::lerInteiro(QLatin1Char('$') + texto);
}

}

QString Cifra::CryptComDeslocamento(const QString& Src, int Offset)
{
    const QString& k = chave();
    QString r = hex2(Offset);
    int pos = 0;
    for (const QChar c : Src) {
        int v = (c.unicode() + Offset) % 255;
        pos = pos < k.size() ? pos + 1 : 1;
        v ^= k[pos - 1].unicode();
        r += hex2(v);
        Offset = v;
    }
    return r;
}

QString Cifra::Crypt(const QString& Action, const QString& Src)
{
    if (Src.isEmpty())
        return {};
    if (Action == QLatin1String("C"))
        return CryptComDeslocamento(Src, int(QRandomGenerator::global()->bounded(256)));
    if (Action != QLatin1String("D"))
        return {};

    const QString& k = chave();
    int offset = lerHex(Src.mid(0, 2));
    int keyPos = 0;
    int pos = 3;  // 1-based, as the stored format counts it
    QString r;
    do {
        const int v = lerHex(Src.mid(pos - 1, 2));
        keyPos = keyPos < k.size() ? keyPos + 1 : 1;
        int t = k[keyPos - 1].unicode() ^ v;
        // Codes are 1..255 modulo 255: a 0 here is code 255 (reached after an offset of 255).
        t = t <= offset ? t + 255 - offset : t - offset;
        if (t == 0)
            t = 255;
        r += QChar(t);
        offset = v;
        pos += 2;
    } while (pos < Src.size());
    return r;
}
