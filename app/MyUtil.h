#pragma once
#include <QString>

// The system's small stateless routines, all static.
class TUtil {
public:
    // The settings cipher: Action "C" enciphers, "D" deciphers (raises Erro on a text
    // that is not hexadecimal where a pair is read); any other Action, or an empty
    // Src, gives an empty text.
    static QString Crypt(const QString& Action, const QString& Src);
    // Enciphering with a given start offset (0..255): the seam behind Crypt "C".
    static QString CryptComDeslocamento(const QString& Src, int Offset);
};
