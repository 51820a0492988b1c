/*
 * Compresses and decompresses gzip-framed data with zlib, and reads whether an Accept-Encoding
 * header takes gzip. Compression goes through a per-thread Compressor whose deflate state is reset
 * and reused between calls, and rebuilt only when another level is asked for. Decompression builds
 * a fresh inflate state on each call and inflates in 16 KiB blocks, stopping once the output would
 * pass the caller's limit. Failures come back as an empty array or as nothing, never as an
 * exception.
 */
#include "base/Gzip.h"

#include <QByteArrayList>

#include <zlib.h>

#include <memory>

namespace {
constexpr int janelaGzip = 15 + 16;  // windowBits + 16 selects the gzip wrapper


// One deflate state per thread and level, reset between uses: making one allocates a
// few hundred kilobytes, which the allocator hands back to the system each time.
class Compressor {
public:
    explicit Compressor(int nivel) : nivel_(nivel)
    {
        // When initialisation fails, pronto_ stays false and comprimir returns an empty array for
        // every input.
        pronto_ = deflateInit2(&z_, nivel, Z_DEFLATED, janelaGzip, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Compressor()
    {
        if (pronto_)
            deflateEnd(&z_);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    int nivel() const { return nivel_; }

    QByteArray comprimir(const QByteArray& dados)
    {
        if (!pronto_ || deflateReset(&z_) != Z_OK)
            return {};
        // deflateBound is the worst-case output size, so a single deflate call with Z_FINISH can
        // end the stream. Any other result gives an empty array.
        QByteArray saida(qsizetype(deflateBound(&z_, uLong(dados.size()))) + 32, Qt::Uninitialized);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
        z_.avail_in = uInt(dados.size());
        z_.next_out = reinterpret_cast<Bytef*>(saida.data());
        z_.avail_out = uInt(saida.size());
        const int r = deflate(&z_, Z_FINISH);
        // total_out counts only from the last reset, so it is this call's output length.
        saida.resize(qsizetype(z_.total_out));
        return r == Z_STREAM_END ? saida : QByteArray();
    }

private:
    z_stream z_{};
    int nivel_;
    bool pronto_ = false;
};

}  // namespace

QByteArray Gzip::comprimir(const QByteArray& dados, int nivel)
{
    // Each thread has its own compressor, so no lock is needed. A call at a different level
    // discards the old state and builds a new one.
    thread_local std::unique_ptr<Compressor> compressor;
    if (!compressor || compressor->nivel() != nivel)
        compressor = std::make_unique<Compressor>(nivel);
    return compressor->comprimir(dados);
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
        // The check comes before the append. With a limit of 100 and 90 bytes held, a block of 16
        // more is refused, even if the stream would end there.
        if (saida.size() + n > limite) {  // a small body must not inflate into a huge one
            r = Z_MEM_ERROR;
            break;
        }
        saida.append(bloco, n);
    }
    // A result is whole only when the stream ended and no input is left. Trailing bytes after the
    // member, or a truncated stream that stops short of Z_STREAM_END, give nothing.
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
        // The first gzip entry decides. "gzip;q=0" or "gzip;q=0.0" refuse it, while "gzip;q=0.5"
        // or a parameter other than q accept it. Later gzip entries are never looked at.
        return !(q.startsWith("q=") && q.mid(2).toDouble() == 0.0);
    }
    return false;
}

