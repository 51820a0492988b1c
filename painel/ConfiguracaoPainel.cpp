/*
 * Reads the status page's settings from the PAINEL section of ConfigGeral.ini, stores a password's
 * hash there, and says whether the page may start with given settings. ler begins from the
 * struct's defaults, so any key that is missing keeps its default value. impedimento is meant to
 * be checked after ler and before the page starts listening.
 */
#include "painel/ConfiguracaoPainel.h"

#include "base/SenhaConfiguracao.h"
#include "base/ArquivoIni.h"
#include "base/PastaPosto.h"

#include <QHostAddress>

namespace {
ArquivoIni configGeral()
{
    return ArquivoIni(PastaPosto::arquivo(QStringLiteral("ConfigGeral.ini")));
}
}

ConfiguracaoPainel ConfiguracaoPainel::ler()
{
    const ArquivoIni ini = configGeral();
    ConfiguracaoPainel c;
    c.endereco = ini.lerTexto(Secao, QStringLiteral("ENDERECO"), c.endereco).trimmed();
    // An ENDERECO key that is present but blank, or only spaces, falls back to the default address
    // instead of leaving an empty string that impedimento would reject.
    if (c.endereco.isEmpty())
        c.endereco = ConfiguracaoPainel().endereco;
    c.porta = ini.lerInteiro(Secao, QStringLiteral("PORTA"), c.porta);
    // SENHA has no default: a missing key gives an empty hash, which impedimento accepts only when
    // the address is a loopback one.
    c.senha = ini.lerTexto(Secao, QStringLiteral("SENHA")).trimmed().toLatin1();
    return c;
}

void ConfiguracaoPainel::definirSenha(const QString& senha)
{
    configGeral().gravarTexto(Secao, QStringLiteral("SENHA"), SenhaConfiguracao::hash(senha));
}

QString ConfiguracaoPainel::impedimento() const
{
    // 0 passes this check on purpose, because it means the page is off (desligado).
    if (porta < 0 || porta > 65535)
        return QStringLiteral("[PAINEL] PORTA %1 inválida em ConfigGeral.ini: use de 1 a 65535, ou 0 para desligar")
            .arg(porta);
    const QHostAddress a(endereco);
    if (a.isNull())
        return QStringLiteral("[PAINEL] ENDERECO \"%1\" inválido em ConfigGeral.ini: use um endereço IP").arg(endereco);
    if (!a.isLoopback() && senha.isEmpty())
        return QStringLiteral("o endereço %1 não é local e [PAINEL] SENHA de ConfigGeral.ini está vazia: "
                              "defina a senha com --definir-senha-painel ou use 127.0.0.1")
            .arg(endereco);
    return {};
}
