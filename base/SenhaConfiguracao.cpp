/*
 * Stores and checks the configuration password through libsodium. definir hashes the password with
 * crypto_pwhash_str at the interactive limits and writes the resulting text into ConfigGeral.ini
 * in the station folder. verificar reads that text back and verifies the typed text against it.
 * Every libsodium entry point first calls iniciarSodium, because sodium_init must succeed before
 * any other libsodium call. An empty stored value is reported as NaoDefinida, not as a wrong
 * password.
 */
#include "base/SenhaConfiguracao.h"

#include "base/ArquivoIni.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"

#include <sodium.h>

namespace {

const QString secao = QStringLiteral("SEGURANCA");
const QString chave = QStringLiteral("SENHA_CONFIGURACAO");

ArquivoIni configGeral()
{
    return ArquivoIni(PastaPosto::arquivo(QStringLiteral("ConfigGeral.ini")));
}

void iniciarSodium()
{
    if (sodium_init() < 0)
        throw Erro(QStringLiteral("Falha ao iniciar a biblioteca de criptografia"));
}

}

QString SenhaConfiguracao::hash(const QString& senha)
{
    iniciarSodium();
    const QByteArray bytes = senha.toUtf8();
    // crypto_pwhash_STRBYTES bounds the zero-terminated hash string, which is plain ASCII, so
    // fromLatin1 keeps it byte for byte.
    char gerado[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(gerado, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Erro(QStringLiteral("Memória insuficiente para gerar o hash da senha"));
    return QString::fromLatin1(gerado);
}

bool SenhaConfiguracao::confere(const QByteArray& hash, const QByteArray& texto)
{
    iniciarSodium();
    return crypto_pwhash_str_verify(hash.constData(), texto.constData(), quint64(texto.size())) == 0;
}

void SenhaConfiguracao::definir(const QString& senha)
{
    configGeral().gravarTexto(secao, chave, hash(senha));
}

SenhaConfiguracao::Verificacao SenhaConfiguracao::verificar(const QString& digitada)
{
    // toLatin1 mirrors the fromLatin1 used in hash, so the stored text reaches libsodium as the
    // exact bytes it produced.
    const QByteArray hash = configGeral().lerTexto(secao, chave).toLatin1();
    if (hash.isEmpty())
        return Verificacao::NaoDefinida;
    return confere(hash, digitada.toUtf8()) ? Verificacao::Correta : Verificacao::Incorreta;
}

QString SenhaConfiguracao::dica()
{
    return configGeral().lerTexto(secao, QStringLiteral("DICA_SENHA"),
                                  QStringLiteral("Em caso de dúvida, contate o suporte"));
}
