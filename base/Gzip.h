#pragma once
#include <QByteArray>
#include <optional>

// gzip members (RFC 1952), as HTTP's Content-Encoding: gzip carries them. Qt's
// qCompress/qUncompress speak a different framing, hence zlib here.
namespace Gzip {
// 'nivel': zlib's level, 1 (fastest) to 9 (smallest); -1 its default.
QByteArray comprimir(const QByteArray& dados, int nivel = -1);
// Nothing when the input is not valid gzip or would inflate beyond 'limite' bytes.
std::optional<QByteArray> descomprimir(const QByteArray& dados, qsizetype limite);
// Whether a request's Accept-Encoding takes gzip (and not with q=0).
bool aceito(const QByteArray& acceptEncoding);
}
