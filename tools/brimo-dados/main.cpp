// brimo-dados: provisions the enciphered "DADOS" sections of a station folder's
// ConfigGeral.ini (REST server) and Config.ini (station database), and the
// "ATUALIZACAO" section of ConfigGeral.ini (update server and the publisher's public
// key), which the service only reads. Only the options given are written. Secrets are
// taken from the options or, better (no trace in the process list), from
// BRIMO_REST_SENHA, BRIMO_BANCO_SENHA and BRIMO_ATUALIZACAO_SENHA, and are never printed.
#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "update/AssinaturaAtualizacao.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// One option of the tool and where its value lands: the file inside the station folder, the
// section and the key.
struct Chave {
    const char* opcao;
    const char* arquivo;
    const char* secao;
    const char* chave;
    const char* ambiente;  // environment variable of a secret, or null
    const char* descricao;
};

// Table order is the order of validation, of writing and of the "gravado:" lines; a key named
// PORTA gets the port check and CHAVE_PUBLICA the key parse in validar.
const Chave chaves[] = {
    {"rest-servidor", "ConfigGeral.ini", "DADOS", "SERVIDOR", nullptr, "Servidor REST (host)."},
    {"rest-porta", "ConfigGeral.ini", "DADOS", "PORTA", nullptr, "Porta do servidor REST."},
    {"rest-usuario", "ConfigGeral.ini", "DADOS", "API_U", nullptr, "Usuário do servidor REST."},
    {"rest-senha", "ConfigGeral.ini", "DADOS", "API_S", "BRIMO_REST_SENHA", "Senha do servidor REST."},
    {"banco-servidor", "Config.ini", "DADOS", "SERVIDOR", nullptr, "Servidor do banco (ou sqlite:<arquivo>)."},
    {"banco-porta", "Config.ini", "DADOS", "PORTA", nullptr, "Porta do banco."},
    {"banco-nome", "Config.ini", "DADOS", "BANCO", nullptr, "Nome do banco."},
    {"banco-usuario", "Config.ini", "DADOS", "USUARIO", nullptr, "Usuário do banco."},
    {"banco-senha", "Config.ini", "DADOS", "SENHA", "BRIMO_BANCO_SENHA", "Senha do banco."},
    {"atualizacao-servidor", "ConfigGeral.ini", "ATUALIZACAO", "SERVIDOR", nullptr, "Servidor de atualização (host)."},
    {"atualizacao-porta", "ConfigGeral.ini", "ATUALIZACAO", "PORTA", nullptr,
     "Porta do servidor de atualização (padrão 8083)."},
    {"atualizacao-usuario", "ConfigGeral.ini", "ATUALIZACAO", "API_U", nullptr, "Usuário do servidor de atualização."},
    {"atualizacao-senha", "ConfigGeral.ini", "ATUALIZACAO", "API_S", "BRIMO_ATUALIZACAO_SENHA",
     "Senha do servidor de atualização."},
    {"atualizacao-chave", "ConfigGeral.ini", "ATUALIZACAO", "CHAVE_PUBLICA", nullptr,
     "Chave pública do publicador das atualizações (de brimo-assinar --gerar-chaves)."},
};

// The cipher works on character codes 1 to 255; anything else would not come back.
void validar(const Chave& c, const QString& valor)
{
    // Example: "ç" is U+00E7 (231) and passes; "€" is U+20AC and is refused, as is a NUL (0).
    for (const QChar ch : valor)
        if (ch.unicode() < 1 || ch.unicode() > 255)
            throw Erro(QStringLiteral("--%1: caractere não suportado pela cifra").arg(c.opcao));
    // Ports are matched by key name, so all three PORTA entries (REST, database, update) pass
    // through this check.
    if (QByteArray(c.chave) == "PORTA") {
        bool ok = false;
        // toInt fails on "" or "80a"; "0" and "65535" are inside the range and pass.
        const int p = valor.toInt(&ok);
        if (!ok || p < 0 || p > 65535)
            throw Erro(QStringLiteral("--%1: porta inválida: %2").arg(c.opcao, valor));
    }
    // Called only so a malformed key is refused before anything is written; its return value is
    // discarded.
    if (QByteArray(c.chave) == "CHAVE_PUBLICA")
        AssinaturaAtualizacao::lerChavePublica(valor.toLatin1());
}

}

int main(int argc, char** argv)
{
    // QCommandLineParser::process reads the arguments from this application object and exits by
    // itself on --help or an unknown option.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brimo-dados");

    QCommandLineParser p;
    p.setApplicationDescription(
        "Grava cifradas as seções DADOS de ConfigGeral.ini e Config.ini e a seção ATUALIZACAO de\n"
        "ConfigGeral.ini na pasta do posto. Só as opções informadas são gravadas. As senhas podem vir\n"
        "de BRIMO_REST_SENHA, BRIMO_BANCO_SENHA e BRIMO_ATUALIZACAO_SENHA.");
    p.addHelpOption();
    p.addOption({"pasta", "Pasta do posto.", "pasta"});
    // Each table entry becomes an option taking a value; descricao holds UTF-8 text, hence
    // fromUtf8.
    for (const Chave& c : chaves)
        p.addOption({c.opcao, QString::fromUtf8(c.descricao), "valor"});
    p.process(app);

    try {
        const QString pasta = p.value("pasta");
        if (pasta.isEmpty() || !QDir(pasta).exists())
            throw Erro(QStringLiteral("informe em --pasta uma pasta existente"));

        // Everything is checked before anything is written.
        QList<std::pair<const Chave*, QString>> valores;
        for (const Chave& c : chaves) {
            // An option given on the command line wins over the environment; the environment is
            // consulted only for entries with a variable name and only when the option is absent.
            const bool doAmbiente = !p.isSet(c.opcao) && c.ambiente && qEnvironmentVariableIsSet(c.ambiente);
            if (!p.isSet(c.opcao) && !doAmbiente)
                continue;
            valores.append({&c, doAmbiente ? qEnvironmentVariable(c.ambiente) : p.value(c.opcao)});
            // The first bad value throws, so a bad --banco-porta ends the run with nothing written
            // even when earlier options were valid.
            validar(c, valores.last().second);
        }
        if (valores.isEmpty())
            throw Erro(QStringLiteral("nada a gravar: informe ao menos um valor (veja --help)"));
        QStringList gravadas;
        for (const auto& [c, valor] : valores) {
            // Each value is enciphered and written on its own call, opening the ini file in the
            // folder anew.
            ArquivoIni(QDir(pasta).filePath(c->arquivo)).gravarTexto(c->secao, c->chave, Cifra::Crypt("C", valor));
            // Only file, section and key are recorded, so the value, possibly a secret, never
            // reaches stdout.
            gravadas << QStringLiteral("%1 [%2] %3").arg(c->arquivo, c->secao, c->chave);
        }
        // The names are printed only after the write loop ends, so a failure mid-loop prints none
        // of them, even for keys already written.
        for (const QString& g : gravadas)
            std::printf("gravado: %s\n", qUtf8Printable(g));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimo-dados: %s\n", qUtf8Printable(mensagemDe(e)));
        // Exit code 2 for every error caught here; help and parser errors end earlier, inside
        // process().
        return 2;
    }
}
