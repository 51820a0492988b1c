// brimo-fechamento: a past day's closing per nozzle, from the station database of a
// station folder (Config.ini): opening and closing totalizer, the litres they count,
// the litres stored, the difference, the fuelings and their amount. Reads only.
#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"
#include "station/ConexaoBanco.h"
#include "station/ContinuidadeEncerrante.h"
#include "station/FechamentoDia.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

const char* const Ajuda =
    "Uso: brimo-fechamento --pasta PASTA [--dia DD/MM/AAAA] [--csv]\n"
    "\n"
    "Mostra o fechamento de um dia por bico, a partir de BICOSABAST do banco do posto:\n"
    "encerrante inicial (antes do primeiro abastecimento do dia) e final (depois do último),\n"
    "os litros que eles contam, os litros gravados, a diferença, os abastecimentos e o valor.\n"
    "Abastecimentos com encerrante desconhecido (0, ou refeito a partir dos litros) não\n"
    "entram nos encerrantes, e a diferença do bico fica em branco.\n"
    "\n"
    "Opções:\n"
    "  --pasta PASTA    Pasta do posto (com Config.ini).\n"
    "  --dia DATA       O dia, DD/MM/AAAA; hoje quando omitido.\n"
    "  --csv            Em CSV (campos separados por \";\", vírgula decimal).\n"
    "  -h, --help       Mostra esta ajuda.\n"
    "\n"
    "Código de saída: 0 quando tudo foi feito; 2 em qualquer erro, com o motivo na saída de erro.\n";

// Defaults: text output for today's date.
struct Opcoes {
    bool ajuda = false;
    bool csv = false;
    QString pasta;
    QDate dia = QDate::currentDate();
};

// Works on its own copy of the arguments, consuming it from the front; the first element is the
// program name and is dropped.
Opcoes lerArgumentos(QStringList a)
{
    Opcoes o;
    a.removeFirst();
    while (!a.isEmpty()) {
        const QString nome = a.takeFirst();
        // An option's value is the next argument unless there is none or it starts with "--":
        // "--pasta --csv" fails with "falta o valor de --pasta", while "-x" would be taken as a
        // value.
        const auto valor = [&]() {
            if (a.isEmpty() || a.first().startsWith(QLatin1String("--")))
                throw Erro(QStringLiteral("falta o valor de %1").arg(nome));
            return a.takeFirst();
        };
        // A repeated option overwrites the earlier one; help is acted on only after the whole list
        // parses, so "-h --foo" still fails on --foo.
        if (nome == QLatin1String("-h") || nome == QLatin1String("--help"))
            o.ajuda = true;
        else if (nome == QLatin1String("--csv"))
            o.csv = true;
        else if (nome == QLatin1String("--pasta"))
            o.pasta = valor();
        else if (nome == QLatin1String("--dia"))
            o.dia = Regional::lerData(valor());
        else
            throw Erro(QStringLiteral("opção desconhecida: %1").arg(nome));
    }
    return o;
}

// The station database as Config.ini [DADOS] names it (enciphered values).
void configurar(ConexaoBanco& c)
{
    // main calls PastaPosto::definir before this, so the path is looked up once the folder is set.
    const QString arquivo = PastaPosto::arquivo(QStringLiteral("Config.ini"));
    if (!QFileInfo::exists(arquivo))
        throw Erro(QStringLiteral("Config.ini não encontrado: %1").arg(arquivo));
    const ArquivoIni ini(arquivo);
    // Every value is read from [DADOS] and passed through Cifra::Crypt with "D" before use; the
    // port text is then parsed by Regional::lerInteiro.
    const auto ler = [&ini](const char* chave) {
        return Cifra::Crypt(QStringLiteral("D"), ini.lerTexto(QStringLiteral("DADOS"), QString::fromLatin1(chave)));
    };
    c.servidor = ler("SERVIDOR");
    c.porta = Regional::lerInteiro(ler("PORTA"));
    c.banco = ler("BANCO");
    c.usuario = ler("USUARIO");
    c.senha = ler("SENHA");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brimo-fechamento");
    try {
        const Opcoes o = lerArgumentos(QCoreApplication::arguments());
        if (o.ajuda) {
            std::fputs(Ajuda, stdout);
            return 0;
        }
        // Checked before PastaPosto::definir so a missing or non-directory path fails with this
        // message.
        if (o.pasta.isEmpty() || !QFileInfo(o.pasta).isDir())
            throw Erro(QStringLiteral("informe em --pasta a pasta de um posto (com Config.ini)"));
        PastaPosto::definir(o.pasta);
        ConexaoBanco conexao;
        configurar(conexao);
        // Connects only after configurar has filled all five fields.
        conexao.conectar();
        // The rows whose totalizer the capture found rebuilt; the file is the service's to make.
        const QString encerrantes = ContinuidadeEncerrante::arquivoPadrao();
        // When the file is absent the set handed to calcular is empty.
        const QSet<qint64> desconhecidos
            = QFileInfo::exists(encerrantes) ? ContinuidadeEncerrante(encerrantes).desconhecidos(o.dia) : QSet<qint64>{};
        const QList<FechamentoDia::Bico> bicos = FechamentoDia::calcular(conexao, o.dia, desconhecidos);
        // --csv selects FechamentoDia::csv, which takes only the rows; the text form also receives
        // the day.
        std::fputs(qUtf8Printable(o.csv ? FechamentoDia::csv(bicos) : FechamentoDia::texto(o.dia, bicos)), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimo-fechamento: %s\n", qUtf8Printable(mensagemDe(e)));
        // Exit code 2 for any error, including a bad option or an unreadable date.
        return 2;
    }
}
