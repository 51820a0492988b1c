#pragma once
#include <QByteArray>
#include <QString>

// The update archive's Ed25519 signature. The publisher signs, with its secret key,
// the archive's SHA-256 digest together with the application name and the version text
// of the central VERSOES row, so that an older signed archive cannot be offered again
// as a newer version. Keys and signatures travel as Base64 text: the public key is an
// installation setting, the signature a file beside the archive on the FTP server.
namespace AssinaturaAtualizacao {

struct ParDeChaves {
    QByteArray publica;  // Base64 of 32 bytes
    QByteArray secreta;  // Base64 of 64 bytes: never print or log it
};

ParDeChaves gerarChaves();
// The Base64 signature of the archive for this application and version. Raises Erro
// on a secret key of the wrong form or a file that cannot be read.
QByteArray assinar(const QByteArray& secreta, const QString& app, const QString& versao, const QString& arquivo);
// Raises Erro with the reason when the public key is missing or malformed, the
// signature is not one, or it does not match this archive, application and version.
void verificar(const QByteArray& publica, const QString& app, const QString& versao, const QString& arquivo,
               const QByteArray& assinatura);
// The public key as 32 bytes; raises Erro when the text is not one.
QByteArray lerChavePublica(const QByteArray& base64);

}
