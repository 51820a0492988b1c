/*
 * Converts between QString and Windows-1252 bytes. Only bytes 0x80 to 0x9F go through the table;
 * every other byte maps to the code point of the same value. codificar searches the table to go
 * back to a byte. decodificarLinha tries strict UTF-8 first and falls back to the 8-bit page.
 */
#include "base/CodigoPagina.h"

#include <QStringDecoder>

namespace {
// Windows-1252 bytes 0x80..0x9F; 0 where the byte is unassigned.
constexpr char16_t faixa80[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
}

QByteArray CodigoPagina::codificar(const QString& texto)
{
    QByteArray r;
    r.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        // ASCII and U+00A0 to U+00FF map to the byte of the same value.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            r += char(u);
            continue;
        }
        // The five bytes the page leaves unassigned come back as U+0081, U+008D, U+008F,
        // U+0090 and U+009D (as Windows decodes them), so they round-trip.
        char b = '?';
        // A character equal to a byte that has a zero table entry passes through unchanged.
        if (u < 0xA0 && faixa80[u - 0x80] == 0)
            b = char(u);
        // Searches all 32 entries; a character not found stays '?', as U+4E2D does.
        for (int i = 0; i < 32; ++i)
            if (faixa80[i] == u)
                b = char(0x80 + i);
        r += b;
    }
    return r;
}

QString CodigoPagina::decodificar(const QByteArray& bytes)
{
    // One character per byte, so the text has exactly as many characters as there are bytes.
    QString r(bytes.size(), Qt::Uninitialized);
    QChar* saida = r.data();
    for (const char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        *saida++ = (b >= 0x80 && b < 0xA0 && faixa80[b - 0x80] != 0) ? QChar(faixa80[b - 0x80]) : QChar(b);
    }
    return r;
}

QByteArray CodigoPagina::codificarPlataforma(const QString& texto)
{
    return texto.toLocal8Bit();
}

QString CodigoPagina::decodificarLinha(const QByteArray& linha)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8(linha);
    // A single invalid sequence anywhere sets hasError, so the whole line is decoded the other
    // way.
    if (!utf8.hasError())
        return texto;
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(linha);
#else
    return decodificar(linha);
#endif
}
