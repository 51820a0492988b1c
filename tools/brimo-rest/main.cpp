// brimo-rest: the project's REST server (gate server of the connection check and
// central update server). Protocol: see ServidorRest.h.
#include "BancoLeitura.h"
#include "ServidorRest.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <climits>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brimo-rest");

    QCommandLineParser p;
    p.setApplicationDescription(
        "Servidor REST do Brimo Posto: eco e consultas SELECT somente leitura sobre um banco SQLite.\n"
        "A senha pode vir da variável de ambiente BRIMO_REST_SENHA (preferível a --senha).");
    p.addHelpOption();
    p.addOptions({
        {"porta", "Porta TCP (0 = qualquer porta livre).", "porta", "8083"},
        {"endereco", "Endereço de escuta.", "endereco", "127.0.0.1"},
        {"banco", "Arquivo SQLite (aberto somente para leitura).", "arquivo"},
        {"usuario", "Usuário da autenticação básica.", "usuario"},
        {"senha", "Senha da autenticação básica.", "senha"},
        {"pooler", "Nome do pooler atendido.", "nome", "TDmPrincipal.RESTDWPoolerDB1"},
        {"limite-ms", "Tempo máximo de uma consulta, da execução à resposta pronta (ms).", "ms", "10000"},
        {"maximo-linhas", "Linhas máximas de uma resposta.", "linhas", "10000"},
        {"maximo-bytes", "Bytes máximos dos valores de uma resposta.", "bytes", QString::number(4 << 20)},
        {"maximo-conexoes", "Conexões abertas ao mesmo tempo.", "conexoes", "256"},
        {"prazo-conexao-ms", "Tempo de uma conexão, da aceitação ou da última resposta à resposta seguinte (ms).", "ms", "30000"},
    });
    p.process(app);

    auto falhar = [](const QString& msg) {
        std::fprintf(stderr, "brimo-rest: %s\n", qUtf8Printable(msg));
        return 2;
    };
    bool ok = false;
    // toUInt rejects negative and non-numeric text; port 0 lets the system choose, and the port
    // printed below shows which one.
    const uint porta = p.value("porta").toUInt(&ok);
    if (!ok || porta > 65535)
        return falhar("porta inválida: " + p.value("porta"));
    QHostAddress endereco;
    if (!endereco.setAddress(p.value("endereco")))
        return falhar("endereço inválido: " + p.value("endereco"));
    const QString usuario = p.value("usuario");
    // When --senha is given it wins even if empty, and an empty password then fails the check
    // below.
    const QString senha = p.isSet("senha") ? p.value("senha") : qEnvironmentVariable("BRIMO_REST_SENHA");
    // The credential is hashed as "usuario:senha", so a colon in the user would make the split of
    // a Basic credential ambiguous.
    if (usuario.isEmpty() || usuario.contains(':') || senha.isEmpty())
        return falhar("informe --usuario (sem ':') e a senha (--senha ou BRIMO_REST_SENHA)");
    if (p.value("banco").isEmpty())
        return falhar("informe --banco");
    // Accepts 1 to INT_MAX, so the int() casts below never overflow; valor is written even when
    // the check fails.
    const auto positivo = [&p](const char* opcao, qint64& valor) {
        bool ok = false;
        valor = p.value(opcao).toLongLong(&ok);
        return ok && valor > 0 && valor <= INT_MAX;
    };
    qint64 limiteMs = 0;
    qint64 maximoConexoes = 0;
    qint64 prazoConexaoMs = 0;
    BancoLeitura::Limites limites;
    if (!positivo("limite-ms", limiteMs) || !positivo("maximo-linhas", limites.linhas)
        || !positivo("maximo-bytes", limites.bytes) || !positivo("maximo-conexoes", maximoConexoes) || !positivo("prazo-conexao-ms", prazoConexaoMs))
        return falhar("--limite-ms, --maximo-linhas, --maximo-bytes, --maximo-conexoes e --prazo-conexao-ms são "
                      "números positivos");
    limites.ms = int(limiteMs);
#ifdef Q_OS_UNIX
    // Room for the listener, the database and what Qt opens itself.
    rlimit lim{};
    // A soft limit of 1024 descriptors allows at most 960 connections; a limit of 64 or less still
    // allows one.
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        maximoConexoes = qMin<qint64>(maximoConexoes, qMax<qint64>(1, qint64(lim.rlim_cur) - 64));
#endif

    std::unique_ptr<BancoLeitura> banco;
    try {
        // A database that cannot be opened raises here; its message is printed and the process
        // exits with 2.
        banco = std::make_unique<BancoLeitura>(p.value("banco"), limites);
    } catch (const std::exception& e) {
        return falhar(QString::fromUtf8(e.what()));
    }
    ServidorRest servidor(*banco, usuario, senha, p.value("pooler"), int(maximoConexoes),
                          int(prazoConexaoMs));
    if (!servidor.escutar(endereco, quint16(porta)))
        return falhar("não foi possível escutar em " + endereco.toString() + ": " + servidor.erroEscuta());

    // Flushed so a reader on a pipe sees the chosen port before the event loop starts.
    std::printf("brimo-rest escutando em %s:%u\n", qUtf8Printable(endereco.toString()), servidor.porta());
    std::fflush(stdout);
    return app.exec();
}
