#pragma once
#include <QString>

// The settings cipher over hexadecimal text, shared by the program and its tools.
namespace Cifra {
// Action "C" enciphers, "D" deciphers (raises Erro on a text that is not hexadecimal
// where a pair is read); any other Action, or an empty Src, gives an empty text.
QString Crypt(const QString& Action, const QString& Src);
// Enciphering with a given start offset (0..255): the seam behind Crypt "C".
QString CryptComDeslocamento(const QString& Src, int Offset);
}
