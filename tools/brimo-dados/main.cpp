// brimo-dados: provisions the enciphered "DADOS" sections of a station folder's
// ConfigGeral.ini (REST server) and Config.ini (station database), which the
// service only reads. Only the options given are written. Secrets are taken from
// the options or, better (no trace in the process list), from BRIMO_REST_SENHA and
// BRIMO_BANCO_SENHA, and are never printed.
#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

struct Chave {
    const char* opcao;
    const char* arquivo;
    const char* chave;
    const char* ambiente;  // environment variable of a secret, or null
    const char* descricao;
};

const Chave chaves[] = {
    {"rest-servidor", "ConfigGeral.ini", "SERVIDOR", nullptr, "Servidor REST (host)."},
    {"rest-porta", "ConfigGeral.ini", "PORTA", nullptr, "Porta do servidor REST."},
    {"rest-usuario", "ConfigGeral.ini", "API_U", nullptr, "Usuário do servidor REST."},
    {"rest-senha", "ConfigGeral.ini", "API_S", "BRIMO_REST_SENHA", "Senha do servidor REST."},
    {"banco-servidor", "Config.ini", "SERVIDOR", nullptr, "Servidor do banco (ou sqlite:<arquivo>)."},
    {"banco-porta", "Config.ini", "PORTA", nullptr, "Porta do banco."},
    {"banco-nome", "Config.ini", "BANCO", nullptr, "Nome do banco."},
    {"banco-usuario", "Config.ini", "USUARIO", nullptr, "Usuário do banco."},
    {"banco-senha", "Config.ini", "SENHA", "BRIMO_BANCO_SENHA", "Senha do banco."},
};

// The cipher works on character codes 1 to 255; anything else would not come back.
void validar(const Chave& c, const QString& valor)
{
    for (const QChar ch : valor)
        if (ch.unicode() < 1 || ch.unicode() > 255)
            throw Erro(QStringLiteral("--%1: caractere não suportado pela cifra").arg(c.opcao));
    if (QByteArray(c.chave) == "PORTA") {
        bool ok = false;
        const int p = valor.toInt(&ok);
        if (!ok || p < 0 || p > 65535)
            throw Erro(QStringLiteral("--%1: porta inválida: %2").arg(c.opcao, valor));
    }
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brimo-dados");

    QCommandLineParser p;
    p.setApplicationDescription(
        "Grava cifradas as seções DADOS de ConfigGeral.ini e Config.ini na pasta do posto.\n"
        "Só as opções informadas são gravadas. As senhas podem vir de BRIMO_REST_SENHA e BRIMO_BANCO_SENHA.");
    p.addHelpOption();
    p.addOption({"pasta", "Pasta do posto.", "pasta"});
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
            const bool doAmbiente = !p.isSet(c.opcao) && c.ambiente && qEnvironmentVariableIsSet(c.ambiente);
            if (!p.isSet(c.opcao) && !doAmbiente)
                continue;
            valores.append({&c, doAmbiente ? qEnvironmentVariable(c.ambiente) : p.value(c.opcao)});
            validar(c, valores.last().second);
        }
        if (valores.isEmpty())
            throw Erro(QStringLiteral("nada a gravar: informe ao menos um valor (veja --help)"));
        QStringList gravadas;
        for (const auto& [c, valor] : valores) {
            ArquivoIni(QDir(pasta).filePath(c->arquivo)).gravarTexto("DADOS", c->chave, Cifra::Crypt("C", valor));
            gravadas << QStringLiteral("%1 [DADOS] %2").arg(c->arquivo, c->chave);
        }
        for (const QString& g : gravadas)
            std::printf("gravado: %s\n", qUtf8Printable(g));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimo-dados: %s\n", qUtf8Printable(mensagemDe(e)));
        return 2;
    }
}
