/*
 * Signs and checks update archives with libsodium's Ed25519 detached signatures. mensagem builds
 * the signed bytes: a fixed domain text, the length-prefixed UTF-8 app and version, then the
 * archive's SHA-256 read from disk in 64 KiB blocks. assinar and verificar build it the same way,
 * so any change to its layout makes every published signature fail. Each public call starts
 * libsodium first, and keys and signatures are Base64 that must decode to libsodium's exact sizes.
 */
#include "update/AssinaturaAtualizacao.h"

#include "base/Erro.h"

#include <QFile>
#include <QtEndian>

#include <sodium.h>

namespace AssinaturaAtualizacao {

namespace {

// Prefixes every signed message; changing it makes every existing signature fail to verify.
const QByteArray Dominio = QByteArrayLiteral("BrimoPosto-atualizacao-1");

void iniciarSodium()
{
    if (sodium_init() < 0)
        throw Erro(QStringLiteral("Não foi possível iniciar a biblioteca de criptografia"));
}

QByteArray decodificar(const QByteArray& base64, qsizetype tamanho, const QString& oQue)
{
    const auto r = QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // A Base64 error and a wrong decoded size give the same message; a 31-byte public key is
    // refused here.
    if (!r || r.decoded.size() != tamanho)
        throw Erro(oQue + QStringLiteral(" em formato inválido"));
    return r.decoded;
}

QByteArray digestoDoArquivo(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não foi possível ler %1: %2").arg(arquivo, f.errorString()));
    crypto_hash_sha256_state estado;
    crypto_hash_sha256_init(&estado);
    // One 64 KiB buffer is reused, so the archive is never held whole in memory.
    QByteArray bloco(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(bloco.data(), bloco.size());
        if (n < 0)
            throw Erro(QStringLiteral("Não foi possível ler %1: %2").arg(arquivo, f.errorString()));
        if (n == 0)
            break;
        crypto_hash_sha256_update(&estado, reinterpret_cast<const unsigned char*>(bloco.constData()),
                                  static_cast<unsigned long long>(n));
    }
    QByteArray digesto(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&estado, reinterpret_cast<unsigned char*>(digesto.data()));
    return digesto;
}

// Each text carries its length, so no two (app, version) pairs give the same message.
void anexar(QByteArray& m, const QByteArray& campo)
{
    // App "PDV" is appended as the bytes 00 00 00 03 followed by "PDV", with the length big-endian
    // on every platform.
    const quint32 n = qToBigEndian(quint32(campo.size()));
    m.append(reinterpret_cast<const char*>(&n), sizeof n);
    m.append(campo);
}

QByteArray mensagem(const QString& app, const QString& versao, const QString& arquivo)
{
    QByteArray m = Dominio;
    anexar(m, app.toUtf8());
    anexar(m, versao.toUtf8());
    m.append(digestoDoArquivo(arquivo));
    return m;
}

const unsigned char* bytes(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

}

ParDeChaves gerarChaves()
{
    iniciarSodium();
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    QByteArray sk(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()), reinterpret_cast<unsigned char*>(sk.data()));
    ParDeChaves par{pk.toBase64(), sk.toBase64()};
    // Wipes the raw secret key once its Base64 copy is made; that copy in par stays as it is.
    sodium_memzero(sk.data(), size_t(sk.size()));
    return par;
}

QByteArray lerChavePublica(const QByteArray& base64)
{
    // A blank setting is reported as not configured, apart from a malformed one.
    if (base64.trimmed().isEmpty())
        throw Erro(QStringLiteral("Chave pública de atualização não configurada"));
    return decodificar(base64, crypto_sign_PUBLICKEYBYTES, QStringLiteral("Chave pública de atualização"));
}

QByteArray assinar(const QByteArray& secreta, const QString& app, const QString& versao, const QString& arquivo)
{
    iniciarSodium();
    QByteArray sk = decodificar(secreta, crypto_sign_SECRETKEYBYTES, QStringLiteral("Chave secreta"));
    const QByteArray m = mensagem(app, versao, arquivo);
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, bytes(m),
                         static_cast<unsigned long long>(m.size()), bytes(sk));
    // The decoded secret key is wiped as soon as the signature is made.
    sodium_memzero(sk.data(), size_t(sk.size()));
    return sig.toBase64();
}

void verificar(const QByteArray& publica, const QString& app, const QString& versao, const QString& arquivo,
               const QByteArray& assinatura)
{
    iniciarSodium();
    const QByteArray pk = lerChavePublica(publica);
    // An empty signature gets its own message instead of the generic format error.
    if (assinatura.trimmed().isEmpty())
        throw Erro(QStringLiteral("Assinatura da atualização vazia"));
    const QByteArray sig = decodificar(assinatura, crypto_sign_BYTES, QStringLiteral("Assinatura da atualização"));
    const QByteArray m = mensagem(app, versao, arquivo);
    // Any nonzero result is a mismatch of archive, application, version or key, and is raised with
    // the version text.
    if (crypto_sign_verify_detached(bytes(sig), bytes(m), static_cast<unsigned long long>(m.size()), bytes(pk)) != 0)
        throw Erro(QStringLiteral("Assinatura da atualização não confere com o arquivo e a versão %1").arg(versao));
}

}
