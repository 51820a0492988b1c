#pragma once
#include <QString>

// The configuration password: a libsodium crypto_pwhash_str hash in ConfigGeral.ini
// ("SEGURANCA", "SENHA_CONFIGURACAO"), never the password itself.
namespace SenhaConfiguracao {

enum class Verificacao { Correta, Incorreta, NaoDefinida };

// Stores the hash of the password; raises Erro when it cannot.
void definir(const QString& senha);
// Compares the typed text exactly (no trimming, case-sensitive).
Verificacao verificar(const QString& digitada);
// The hint shown on the password prompt ("SEGURANCA", "DICA_SENHA").
QString dica();

// The crypto_pwhash_str hash of a password; raises Erro when it cannot be made.
QString hash(const QString& senha);
// Whether the text matches the hash exactly.
bool confere(const QByteArray& hash, const QByteArray& texto);

}
