#include "base/Gzip.h"

#include <QByteArrayList>

#include <zlib.h>

namespace {
constexpr int janelaGzip = 15 + 16;  // windowBits + 16 selects the gzip wrapper
}

QByteArray Gzip::comprimir(const QByteArray& dados, int nivel)
{
    z_stream z{};
    if (deflateInit2(&z, nivel, Z_DEFLATED, janelaGzip, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray saida(qsizetype(deflateBound(&z, uLong(dados.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = uInt(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = uInt(saida.size());
    const int r = deflate(&z, Z_FINISH);
    saida.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return r == Z_STREAM_END ? saida : QByteArray();
}

std::optional<QByteArray> Gzip::descomprimir(const QByteArray& dados, qsizetype limite)
{
    z_stream z{};
    if (inflateInit2(&z, janelaGzip) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = uInt(dados.size());
    QByteArray saida;
    char bloco[16384];
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(bloco);
        z.avail_out = sizeof bloco;
        r = inflate(&z, Z_NO_FLUSH);
        const qsizetype n = qsizetype(sizeof bloco - z.avail_out);
        if (saida.size() + n > limite) {  // a small body must not inflate into a huge one
            r = Z_MEM_ERROR;
            break;
        }
        saida.append(bloco, n);
    }
    const bool inteiro = r == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return inteiro ? std::optional(saida) : std::nullopt;
}

bool Gzip::aceito(const QByteArray& acceptEncoding)
{
    for (const QByteArray& item : acceptEncoding.split(',')) {
        const QList<QByteArray> partes = item.split(';');
        if (partes[0].trimmed().toLower() != "gzip")
            continue;
        const QByteArray q = partes.size() > 1 ? partes[1].trimmed().toLower() : QByteArray();
        return !(q.startsWith("q=") && q.mid(2).toDouble() == 0.0);
    }
    return false;
}

