// brimo-assinar: the update publisher's tool. Makes the Ed25519 key pair and signs an
// update archive for one version of one application; the signature goes beside the
// archive on the FTP server ("atualizacao/BrimoPosto.rar.sig"). The secret key stays
// in its file (owner-only) and is never printed.
#include "base/Erro.h"
#include "update/AssinaturaAtualizacao.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// Writes through QSaveFile, so the target is replaced only when open, chmod, write and commit all
// succeed; on any failure the temporary is dropped and an Erro names the path and Qt's error text.
// The permissions are applied before the content is written, and a newline is appended to the
// content.
void gravar(const QString& caminho, const QByteArray& conteudo, QFile::Permissions permissoes)
{
    QSaveFile f(caminho);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(permissoes) || f.write(conteudo + '\n') < 0 || !f.commit())
        throw Erro(QStringLiteral("não foi possível gravar %1: %2").arg(caminho, f.errorString()));
}

// Refuses an existing path so that a key already in use cannot be replaced by accident. The secret
// key goes to its file with owner-only read and write, and only the public key is printed, on
// stdout, for use with brimo-dados.
int gerarChaves(const QString& secreta)
{
    if (QFile::exists(secreta))
        throw Erro(QStringLiteral("%1 já existe; uma chave secreta nunca é sobrescrita").arg(secreta));
    const auto par = AssinaturaAtualizacao::gerarChaves();
    gravar(secreta, par.secreta, QFile::ReadOwner | QFile::WriteOwner);
    std::printf("Chave secreta gravada em %s (guarde-a fora do servidor de atualização).\n", qUtf8Printable(secreta));
    std::printf("Chave pública (para brimo-dados --atualizacao-chave):\n%s\n", par.publica.constData());
    return 0;
}

// Reads the whole key file and hands it, with app, version and archive path, to
// AssinaturaAtualizacao::assinar. The signature is written beside the archive with ".sig"
// appended, for example BrimoPosto.rar becomes BrimoPosto.rar.sig, writable by the owner and
// readable by everyone.
int assinar(const QString& secreta, const QString& arquivo, const QString& app, const QString& versao)
{
    QFile f(secreta);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("não foi possível ler a chave secreta %1: %2").arg(secreta, f.errorString()));
    const QByteArray assinatura = AssinaturaAtualizacao::assinar(f.readAll(), app, versao, arquivo);
    const QString destino = arquivo + QStringLiteral(".sig");
    gravar(destino, assinatura, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    std::printf("Assinatura de %s (%s %s) gravada em %s\n", qUtf8Printable(arquivo), qUtf8Printable(app),
                qUtf8Printable(versao), qUtf8Printable(destino));
    return 0;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brimo-assinar");

    QCommandLineParser p;
    p.setApplicationDescription(
        "Assinatura das atualizações do Brimo Posto (Ed25519).\n"
        "  brimo-assinar --gerar-chaves --chave publicador.chave\n"
        "  brimo-assinar --chave publicador.chave --versao 1.0.0.1 BrimoPosto.rar\n"
        "A versão é o texto exato de VERSAO na tabela VERSOES do servidor central.");
    p.addHelpOption();
    p.addOptions({
        {"gerar-chaves", "Gera um par de chaves: grava a secreta em --chave e mostra a pública."},
        {"chave", "Arquivo da chave secreta.", "arquivo"},
        {"versao", "Texto da versão publicada (VERSAO).", "versao"},
        {"app", "Nome da aplicação (APP).", "nome", "BrimoPosto"},
    });
    p.addPositionalArgument("arquivo", "Arquivo de atualização a assinar (BrimoPosto.rar).");
    // QCommandLineParser::process ends the program by itself on --help or on an unknown option.
    p.process(app);

    try {
        // --chave is checked first because both modes need it. --gerar-chaves returns before the
        // archive and version checks, so those checks apply only to signing.
        if (p.value("chave").isEmpty())
            throw Erro(QStringLiteral("informe --chave"));
        if (p.isSet("gerar-chaves"))
            return gerarChaves(p.value("chave"));
        if (p.positionalArguments().size() != 1)
            throw Erro(QStringLiteral("informe um arquivo a assinar"));
        // A version or app made only of spaces is refused, but the untrimmed text is what gets
        // signed.
        if (p.value("versao").trimmed().isEmpty() || p.value("app").trimmed().isEmpty())
            throw Erro(QStringLiteral("informe --versao (e --app, quando não for BrimoPosto)"));
        return assinar(p.value("chave"), p.positionalArguments().first(), p.value("app"), p.value("versao"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimo-assinar: %s\n", qUtf8Printable(mensagemDe(e)));
        return 2;
    }
}
