// brimo-quarentena: lists the fuelings of a station folder that could never be stored
// as read (AbastecimentosPendentes.db), and sends one back for storing once its cause
// is mended: the service's next cycle stores it through the ordinary storing step,
// duplicate check included.
#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "station/AbastecimentosPendentes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Raw texts come from the concentrator: control characters are shown as \xNN, so
// nothing read can drive the terminal.
QString visivel(const QString& texto)
{
    QString r;
    for (const QChar c : texto)
        r += c.isPrint() || c == QLatin1Char(' ') ? QString(c) : QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return r;
}

void listar(AbastecimentosPendentes& arquivo)
{
    const auto quarentena = arquivo.quarentena();
    if (quarentena.isEmpty())
        std::printf("Nenhum abastecimento em quarentena.\n");
    for (const AbastecimentosPendentes::Quarentenado& q : quarentena) {
        std::printf("%lld  %s  %s\n  motivo: %s\n  texto bruto: %s\n", static_cast<long long>(q.id),
                    qUtf8Printable(q.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))), qUtf8Printable(q.fornecedor),
                    qUtf8Printable(visivel(q.motivo)), qUtf8Printable(visivel(q.textoBruto)));
        for (const QString& linha : q.valores.split(QLatin1Char('\n')))
            std::printf("    %s\n", qUtf8Printable(visivel(linha)));
    }
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brimo-quarentena");

    QCommandLineParser p;
    p.setApplicationDescription(
        "Lista os abastecimentos em quarentena da pasta do posto (os que nunca puderam ser gravados\n"
        "como foram lidos) e devolve um deles para gravação depois de corrigida a causa: o serviço\n"
        "grava-o no próximo ciclo, com a verificação de duplicidade.");
    p.addHelpOption();
    p.addOption({"pasta", "Pasta do posto.", "pasta"});
    p.addOption({"reenviar", "Devolve para gravação o abastecimento de número ID da lista.", "ID"});
    p.process(app);

    try {
        const QString pasta = p.value("pasta");
        const QString caminho = QDir(pasta).filePath(QStringLiteral("AbastecimentosPendentes.db"));
        if (pasta.isEmpty() || !QFile::exists(caminho))
            throw Erro(QStringLiteral("informe em --pasta a pasta de um posto (com AbastecimentosPendentes.db)"));
        PastaPosto::definir(pasta);   // a line about the file goes to the station's log
        AbastecimentosPendentes arquivo(caminho);
        if (!p.isSet("reenviar")) {
            listar(arquivo);
            return 0;
        }
        bool ok = false;
        const qint64 id = p.value("reenviar").toLongLong(&ok);
        if (!ok)
            throw Erro(QStringLiteral("--reenviar: número inválido: %1").arg(p.value("reenviar")));
        if (!arquivo.reenviar(id))
            throw Erro(QStringLiteral("nenhum abastecimento em quarentena com o número %1").arg(id));
        std::printf("Abastecimento %lld devolvido: o serviço o grava no próximo ciclo.\n", static_cast<long long>(id));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimo-quarentena: %s\n", qUtf8Printable(mensagemDe(e)));
        return 2;
    }
}
