// brimo-quarentena: lists the fuelings of a station folder that could never be stored
// as read (AbastecimentosPendentes.db), and sends one back for storing once its cause
// is mended: the service's next cycle stores it through the ordinary storing step,
// duplicate check included.
#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "station/AbastecimentosPendentes.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <optional>

namespace {

// Raw texts come from the concentrator: control characters are shown as \xNN, so
// nothing read can drive the terminal.
QString visivel(const QString& texto)
{
    // Example: a tab becomes "\x09" and ESC "\x1b"; a non-printing character above 0xFF gives more
    // digits, so U+200B becomes "\x200b". The space is let through explicitly.
    QString r;
    for (const QChar c : texto)
        r += c.isPrint() || c == QLatin1Char(' ') ? QString(c) : QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return r;
}

const char* const Ajuda =
    "Uso: brimo-quarentena --pasta PASTA [--reenviar ID]\n"
    "\n"
    "Lista os abastecimentos em quarentena da pasta do posto (os que nunca puderam ser gravados\n"
    "como foram lidos) e devolve um deles para gravação depois de corrigida a causa: o serviço\n"
    "grava-o no próximo ciclo, com a verificação de duplicidade; se a causa continua, ele volta\n"
    "para a quarentena com o mesmo número.\n"
    "\n"
    "Opções:\n"
    "  --pasta PASTA    Pasta do posto (com AbastecimentosPendentes.db).\n"
    "  --reenviar ID    Devolve para gravação o abastecimento de número ID da lista;\n"
    "                   um por vez.\n"
    "  -h, --help       Mostra esta ajuda.\n"
    "\n"
    "Código de saída: 0 quando tudo foi feito; 2 em qualquer erro, com o motivo na saída de erro.\n";

// optional tells "not given" from "given empty", which is what lets a repeated option be detected.
struct Opcoes {
    bool ajuda = false;
    std::optional<QString> pasta;
    std::optional<QString> reenviar;
};

// Every misuse is refused before anything is read or changed; a second --reenviar
// is refused too, so one run sends back exactly one fueling or none.
Opcoes lerArgumentos(const QStringList& argumentos)
{
    Opcoes o;
    // Starts at 1 to skip the program name.
    for (qsizetype i = 1; i < argumentos.size(); ++i) {
        const QString& a = argumentos.at(i);
        // Help does not stop parsing, so a bad argument after it still fails.
        if (a == QLatin1String("-h") || a == QLatin1String("--help") || a == QLatin1String("-?")) {
            o.ajuda = true;
            continue;
        }
        // Both "--pasta=X" and "--pasta X" are accepted; the name is the text before the first
        // '='.
        const QString nome = a.section(QLatin1Char('='), 0, 0);
        std::optional<QString>* destino = nome == QLatin1String("--pasta")      ? &o.pasta
                                          : nome == QLatin1String("--reenviar") ? &o.reenviar
                                                                                 : nullptr;
        if (!destino)
            throw Erro(a.startsWith(QLatin1Char('-')) ? QStringLiteral("opção desconhecida: %1").arg(a)
                                                      : QStringLiteral("argumento a mais: %1").arg(a));
        if (destino->has_value())
            throw Erro(nome == QLatin1String("--reenviar")
                           ? QStringLiteral("--reenviar informado mais de uma vez: devolva um abastecimento por vez")
                           : QStringLiteral("%1 informado mais de uma vez").arg(nome));
        // Everything after the first '=' is the value, so "--pasta=a=b" gives "a=b"; "--pasta="
        // gives an empty value, which counts as given and is refused later by main.
        if (a.contains(QLatin1Char('=')))
            *destino = a.section(QLatin1Char('='), 1);
        else if (i + 1 < argumentos.size() && !argumentos.at(i + 1).startsWith(QLatin1String("--")))
            *destino = argumentos.at(++i);
        else
            throw Erro(QStringLiteral("falta o valor de %1").arg(nome));
    }
    return o;
}

void listar(AbastecimentosPendentes& arquivo)
{
    // Reading the quarantine does not change it; only reenviar in main does.
    const auto quarentena = arquivo.quarentena();
    // With an empty list the message is printed and the loop below runs zero times.
    if (quarentena.isEmpty())
        std::printf("Nenhum abastecimento em quarentena.\n");
    for (const AbastecimentosPendentes::Quarentenado& q : quarentena) {
        // The id printed first is the number --reenviar expects; reason and raw text go through
        // visivel before reaching the terminal.
        std::printf("%lld  %s  %s\n  motivo: %s\n  texto bruto: %s\n", static_cast<long long>(q.id),
                    qUtf8Printable(q.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))), qUtf8Printable(q.fornecedor),
                    qUtf8Printable(visivel(q.motivo)), qUtf8Printable(visivel(q.textoBruto)));
        // Stored values are split per line, each indented and passed through visivel.
        for (const QString& linha : q.valores.split(QLatin1Char('\n')))
            std::printf("    %s\n", qUtf8Printable(visivel(linha)));
    }
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brimo-quarentena");

    try {
        const Opcoes o = lerArgumentos(QCoreApplication::arguments());
        if (o.ajuda) {
            std::fputs(Ajuda, stdout);
            return 0;
        }
        const QString pasta = o.pasta.value_or(QString());
        const QString caminho = QDir(pasta).filePath(QStringLiteral("AbastecimentosPendentes.db"));
        // The empty check matters: QDir("") is the current directory, so without it a file there
        // would be opened.
        if (pasta.isEmpty() || !QFile::exists(caminho))
            throw Erro(QStringLiteral("informe em --pasta a pasta de um posto (com AbastecimentosPendentes.db)"));
        // ok starts true so a run without --reenviar passes; "abc" or "" fail the conversion.
        bool ok = true;
        const qint64 id = o.reenviar ? o.reenviar->toLongLong(&ok) : 0;
        if (!ok)
            throw Erro(QStringLiteral("--reenviar: número inválido: %1").arg(*o.reenviar));
        PastaPosto::definir(pasta);   // a line about the file goes to the station's log
        AbastecimentosPendentes arquivo(caminho);
        // The id is parsed before the file is opened, so a bad number fails without touching it;
        // without --reenviar the run only lists.
        if (!o.reenviar) {
            listar(arquivo);
            return 0;
        }
        // false means no quarantined fueling has that number; the run then exits with code 2.
        if (!arquivo.reenviar(id))
            throw Erro(QStringLiteral("nenhum abastecimento em quarentena com o número %1").arg(id));
        std::printf("Abastecimento %lld devolvido: o serviço o grava no próximo ciclo.\n", static_cast<long long>(id));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimo-quarentena: %s\n", qUtf8Printable(mensagemDe(e)));
        // Exit code 2 for every error, as the help text states.
        return 2;
    }
}
