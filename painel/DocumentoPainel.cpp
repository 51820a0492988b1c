/*
 * Turns a published EstadoPainel snapshot into the status page's JSON and into Prometheus text.
 * parte builds each Parte's JSON, nome gives its key, and mudou compares two snapshots part by
 * part, so a page that follows the state is sent only the parts that changed. json joins every
 * part with the log tail from ultimasLinhas and the call trace. metricas writes the counters and
 * gauges. Gaps per nozzle come from lacunasPorBico, which the "bicos" part (through
 * lacunasPorPosicao) and the metrics both use. The only state kept is in constant tables.
 */
#include "painel/DocumentoPainel.h"

#include "base/CodigoPagina.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>

#include <cmath>
#include <functional>
#include <numeric>

namespace {

// ultimasLinhas reads only this many bytes from the end of the file, so it may return fewer than
// 'maximo' lines when the lines are long.
constexpr qint64 CaudaLog = 64 * 1024;
// Indexed by link type in ligacoes, falhas and quedas; these names become the JSON keys and the
// metric labels, so their order must follow the types' order.
const char* const NomesTipos[] = {"enlace", "banco", "portao"};

QJsonValue dataHora(const QDateTime& d)
{
    // An invalid date becomes JSON null, not an empty string, so the page can tell "never" from a
    // value.
    return d.isValid() ? QJsonValue(d.toString(Qt::ISODate)) : QJsonValue();
}

QJsonObject comando(const EstadoPainel::Comando& c)
{
    return {{"comando", c.COMANDO},     {"bico", c.NRBICO},
            {"preco", c.PRECO},         {"encerrante", c.ENCERRANTE},
            {"retorno", c.RETORNO},     {"postado", dataHora(c.postado)},
            {"concluido", dataHora(c.concluido)}};
}

// An absent figure becomes null rather than 0, so a missing totalizer reading is not taken as zero
// litres.
QJsonValue opcional(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

QJsonArray lacunas(const QList<ContinuidadeEncerrante::Lacuna>& lista)
{
    QJsonArray a;
    for (const ContinuidadeEncerrante::Lacuna& l : lista)
        a.append(QJsonObject{{"origem", l.origem == ContinuidadeEncerrante::Lacuna::Leitura ? "leitura" : "abastecimento"},
                             {"bico", l.bico},
                             {"canal", l.canal},
                             {"idAnterior", l.idAnterior},
                             {"quandoAnterior", dataHora(l.quandoAnterior)},
                             {"encerranteAnterior", l.encerranteAnterior},
                             {"idPosterior", l.idPosterior},
                             {"quandoPosterior", dataHora(l.quandoPosterior)},
                             {"encerrantePosterior", l.encerrantePosterior},
                             {"litros", l.litros},
                             {"registrada", dataHora(l.registrada)}});
    return a;
}

QJsonArray fechamentos(const QList<EstadoPainel::Fechamento>& lista)
{
    QJsonArray a;
    for (const EstadoPainel::Fechamento& f : lista) {
        QJsonArray bicos;
        for (const FechamentoDia::Bico& b : f.bicos)
            bicos.append(QJsonObject{{"bico", b.bico},
                                     {"abastecimentos", b.abastecimentos},
                                     {"valor", b.valor},
                                     {"encerranteInicial", opcional(b.encerranteInicial)},
                                     {"encerranteFinal", opcional(b.encerranteFinal)},
                                     {"litrosEncerrante", opcional(b.litrosEncerrante())},
                                     {"litrosGravados", b.litrosCapturados},
                                     {"diferenca", opcional(b.diferenca())},
                                     {"desconhecidos", b.desconhecidos}});
        a.append(QJsonObject{{"dia", f.dia.toString(Qt::ISODate)}, {"bicos", bicos}});
    }
    return a;
}

// Gaps of fuelings per station nozzle: how many, and the litres they miss.
QMap<QString, QPair<int, double>> lacunasPorBico(const EstadoPainel& e)
{
    QMap<QString, QPair<int, double>> r;
    // Each nozzle of each position gets an entry first, with a count of 0 and 0 litres, so the
    // metrics report 0 for nozzles with no gaps instead of omitting them.
    for (const EstadoPainel::Posicao& p : e.posicoes)
        for (const QString& b : p.bicos)
            r[b];
    for (const ContinuidadeEncerrante::Lacuna& l : e.lacunas)
        if (l.origem == ContinuidadeEncerrante::Lacuna::Abastecimento) {
            auto& [n, litros] = r[l.bico];
            ++n;
            litros += l.litros;
        }
    return r;
}

QJsonArray guardados(const QList<EstadoPainel::Guardado>& lista)
{
    QJsonArray a;
    for (const EstadoPainel::Guardado& g : lista)
        a.append(QJsonObject{{"id", g.id}, {"textoBruto", g.textoBruto}, {"motivo", g.motivo}, {"quando", dataHora(g.quando)}});
    return a;
}

// A label value of the text format: backslash, double quote and line break escaped.
QString rotulo(QString v)
{
    // Backslash is replaced first; otherwise the backslashes added for quotes and line breaks
    // would be doubled again. Example: a"b becomes a\"b.
    return v.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

}  // namespace

QString DocumentoPainel::palavraStatus(const QString& palavra)
{
    static const QMap<QString, QString> palavras{{"livre", "Livre"},         {"abastecendo", "Abastecendo"},
                                                 {"espera", "Esperando"},    {"bloqueado", "Bloqueado"},
                                                 {"falha", "Falha"}};
    // The word goes through classeStatus, so "Espera", "Pronto" and "Concluiu" all show as
    // "Esperando". A word whose class is "desconhecido" is not a key in the map and is returned
    // unchanged.
    return palavras.value(classeStatus(palavra), palavra);
}

QString DocumentoPainel::classeStatus(const QString& palavra)
{
    if (palavra == QLatin1String("Livre"))
        return QStringLiteral("livre");
    if (palavra == QLatin1String("ABASTEC"))
        return QStringLiteral("abastecendo");
    if (palavra == QLatin1String("Espera") || palavra == QLatin1String("Pronto") || palavra == QLatin1String("Concluiu"))
        return QStringLiteral("espera");
    if (palavra == QLatin1String("Bloqueado"))
        return QStringLiteral("bloqueado");
    if (palavra == QLatin1String("Falha"))
        return QStringLiteral("falha");
    return QStringLiteral("desconhecido");
}

QStringList DocumentoPainel::ultimasLinhas(const QString& arquivo, int maximo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Example: for a 100000-byte file reading starts at 100000 - 65536 = 34464; a file of 64 KiB
    // or less is read from its start.
    const qint64 inicio = std::max<qint64>(0, f.size() - CaudaLog);
    f.seek(inicio);
    QList<QByteArray> linhas = f.readAll().split('\n');
    // When reading starts mid-file, the first piece is most likely the tail of a cut line, so it
    // is dropped; when reading starts at 0 it is kept.
    if (inicio > 0 && !linhas.isEmpty())
        linhas.removeFirst();   // cut in the middle
    // Each line in the encoding it was written in, as LogAutomacao::linhas reads the file.
    QStringList r;
    // Walks backwards so the newest line comes first. Empty lines, including the empty piece after
    // the final newline, are skipped and do not count toward maximo.
    for (auto it = linhas.crbegin(); it != linhas.crend() && r.size() < maximo; ++it) {
        QByteArray l = *it;
        // Lines written with CRLF endings lose their carriage return here.
        if (l.endsWith('\r'))
            l.chop(1);
        if (!l.isEmpty())
            r << CodigoPagina::decodificarLinha(l);
    }
    return r;
}

QJsonObject DocumentoPainel::servico(const EstadoPainel& e)
{
    QJsonObject ligacoes;
    for (int t = 0; t < EstadoPainel::Tipos; ++t) {
        const EstadoPainel::Ligacao& l = e.ligacoes[size_t(t)];
        ligacoes[QLatin1String(NomesTipos[t])] =
            QJsonObject{{"ativo", l.conhecido ? QJsonValue(l.ativo) : QJsonValue()}, {"causa", l.causa}};
    }
    return {{"rodando", e.rodando},
            {"desde", dataHora(e.desde)},
            {"versao", QCoreApplication::applicationVersion()},
            {"concentrador", e.concentrador},
            {"meio", e.meio},
            {"ultimoCiclo", dataHora(e.ultimoCiclo)},
            {"duracaoCicloMs", e.duracaoCicloMs},
            {"ciclos", double(e.ciclos)},
            {"ligacoes", ligacoes}};
}

QList<int> DocumentoPainel::lacunasPorPosicao(const EstadoPainel& e)
{
    const QMap<QString, QPair<int, double>> porBico = lacunasPorBico(e);
    QList<int> r;
    for (const EstadoPainel::Posicao& p : e.posicoes)
        r << std::accumulate(p.bicos.cbegin(), p.bicos.cend(), 0,
                             [&](int n, const QString& b) { return n + porBico.value(b).first; });
    return r;
}

QJsonObject DocumentoPainel::posicao(const EstadoPainel::Posicao& p, int lacunas)
{
    return {{"posicao", p.posicao},
            {"status", p.status},
            {"palavra", palavraStatus(p.status)},
            {"classe", classeStatus(p.status)},
            {"lacunas", lacunas},
            {"bicos", QJsonArray::fromStringList(p.bicos)},
            {"produto", p.produto}};
}

const char* DocumentoPainel::nome(Parte p)
{
    static const char* const nomes[] = {"servico", "bicos", "abastecimentos", "pendentes", "quarentena", "comandos",
                                        "falhas", "hoje", "lacunas", "fechamentos"};
    // The array follows the enum's order; a new Parte needs its key added in the same place.
    return nomes[int(p)];
}

bool DocumentoPainel::mudou(Parte p, const EstadoPainel& a, const EstadoPainel& b)
{
    switch (p) {
    case Parte::Servico:
        // Only the fields that servico() writes are compared. tempoCiclosMs, gravados,
        // comandosRetirados, quedas and comandosPorResultado appear in no part, only in metricas,
        // so a change to them alone sends nothing.
        return a.rodando != b.rodando || a.desde != b.desde || a.concentrador != b.concentrador || a.meio != b.meio
               || a.ligacoes != b.ligacoes || a.ultimoCiclo != b.ultimoCiclo || a.duracaoCicloMs != b.duracaoCicloMs
               || a.ciclos != b.ciclos;
    // The gaps count too, because each position in this part carries its gap count.
    case Parte::Bicos: return a.posicoes != b.posicoes || a.lacunas != b.lacunas;
    case Parte::Abastecimentos: return a.abastecimentos != b.abastecimentos;
    case Parte::Pendentes: return a.pendentes != b.pendentes;
    case Parte::Quarentena: return a.quarentena != b.quarentena;
    case Parte::Comandos: return a.aguardando != b.aguardando || a.concluidos != b.concluidos;
    case Parte::Falhas: return a.falhas != b.falhas;
    case Parte::Hoje: return a.hoje != b.hoje;
    case Parte::Lacunas: return a.lacunas != b.lacunas;
    case Parte::Fechamentos: return a.fechamentos != b.fechamentos;
    case Parte::Partes: break;
    }
    // Partes, or any value outside the enum, counts as changed, so the part is sent.
    return true;
}

QJsonValue DocumentoPainel::parte(Parte p, const EstadoPainel& e)
{
    switch (p) {
    case Parte::Servico: return servico(e);
    case Parte::Bicos: {
        const QList<int> lacunas = lacunasPorPosicao(e);
        QJsonArray bicos;
        // lacunasPorPosicao gives one count per position in the same order, so index i matches.
        for (qsizetype i = 0; i < e.posicoes.size(); ++i)
            bicos.append(posicao(e.posicoes.at(i), lacunas.at(i)));
        return bicos;
    }
    case Parte::Abastecimentos: {
        QJsonArray abastecimentos;
        for (const EstadoPainel::Abastecimento& a : e.abastecimentos)
            abastecimentos.append(QJsonObject{{"id", a.id},
                                              {"bico", a.bico},
                                              {"litros", a.litros},
                                              {"valor", a.valor},
                                              {"precoUnitario", a.precoUnitario},
                                              {"quando", dataHora(a.quando)},
                                              {"registro", a.registro}});
        return abastecimentos;
    }
    case Parte::Pendentes: return guardados(e.pendentes);
    case Parte::Quarentena: return guardados(e.quarentena);
    case Parte::Comandos: {
        QJsonArray aguardando, concluidos;
        for (const EstadoPainel::Comando& c : e.aguardando)
            aguardando.append(comando(c));
        for (const EstadoPainel::Comando& c : e.concluidos)
            concluidos.append(comando(c));
        return QJsonObject{{"aguardando", aguardando}, {"concluidos", concluidos}};
    }
    case Parte::Falhas: {
        QJsonArray falhas;
        for (const EstadoPainel::Periodo& p : e.falhas)
            falhas.append(QJsonObject{{"tipo", QLatin1String(NomesTipos[p.tipo])},
                                      {"de", dataHora(p.de)},
                                      {"ate", dataHora(p.ate)},
                                      {"causa", p.causa}});
        return falhas;
    }
    case Parte::Hoje: {
        QJsonArray hoje;
        for (auto it = e.hoje.cbegin(); it != e.hoje.cend(); ++it) {
            QJsonArray porHora;
            // The counts of that nozzle's fuelings per hour, in porHora's order.
            for (int n : it->porHora)
                porHora.append(n);
            hoje.append(QJsonObject{{"bico", it.key()},
                                    {"abastecimentos", it->abastecimentos},
                                    {"litros", it->litros},
                                    {"valor", it->valor},
                                    {"porHora", porHora}});
        }
        return hoje;
    }
    case Parte::Lacunas: return lacunas(e.lacunas);
    case Parte::Fechamentos: return fechamentos(e.fechamentos);
    case Parte::Partes: break;
    }
    return {};
}

QJsonArray DocumentoPainel::chamadas(const QList<RastroChamadas::Chamada>& chamadas)
{
    QJsonArray rastro;
    for (const RastroChamadas::Chamada& c : chamadas)
        rastro.append(QJsonObject{{"quando", double(c.quando)},
                                  {"chamada", c.nome},
                                  {"argumentos", c.argumentos},
                                  {"resultado", c.resultado},
                                  {"vezes", c.vezes},
                                  {"duracaoMs", double(c.duracaoUs) / 1000.0}});
    return rastro;
}

QJsonObject DocumentoPainel::json(const EstadoPainel& e, const QList<RastroChamadas::Chamada>& chamadas,
                                  const QStringList& log)
{
    QJsonObject o;
    // Every part up to, but not including, Partes goes in under the key that nome gives.
    for (int p = 0; p < int(Parte::Partes); ++p)
        o.insert(QLatin1String(nome(Parte(p))), parte(Parte(p), e));
    o.insert(QLatin1String("log"), QJsonArray::fromStringList(log));
    o.insert(QLatin1String("chamadas"), DocumentoPainel::chamadas(chamadas));
    return o;
}

QByteArray DocumentoPainel::metricas(const EstadoPainel& e)
{
    QString t;
    const auto metrica = [&t](const char* nome, const char* tipo, const char* ajuda) {
        // The arguments go in as name, help, type to fill %1, %2, %3. For example: "# HELP
        // brimo_ativo …" followed by "# TYPE brimo_ativo gauge".
        t += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n").arg(QLatin1String(nome), QLatin1String(ajuda), QLatin1String(tipo));
    };
    const auto valor = [&t](const char* nome, double v, const QString& rotulos = {}) {
        // A sample line: brimo_ativo{tipo="banco"} 1. Fifteen significant digits keep large
        // counters exact.
        t += QLatin1String(nome) + (rotulos.isEmpty() ? QString() : QLatin1Char('{') + rotulos + QLatin1Char('}'))
             + QLatin1Char(' ') + QString::number(v, 'g', 15) + QLatin1Char('\n');
    };
    metrica("brimo_servico_rodando", "gauge", "1 quando o servico do posto esta iniciado");
    valor("brimo_servico_rodando", e.rodando ? 1 : 0);
    metrica("brimo_ciclos_total", "counter", "Ciclos de leitura executados");
    valor("brimo_ciclos_total", double(e.ciclos));
    metrica("brimo_ciclo_segundos", "gauge", "Duracao do ultimo ciclo");
    valor("brimo_ciclo_segundos", e.duracaoCicloMs / 1000.0);
    metrica("brimo_ciclo_segundos_total", "counter", "Soma das duracoes dos ciclos");
    valor("brimo_ciclo_segundos_total", e.tempoCiclosMs / 1000.0);
    metrica("brimo_abastecimentos_gravados_total", "counter", "Abastecimentos gravados em BICOSABAST desde o inicio");
    valor("brimo_abastecimentos_gravados_total", double(e.gravados));
    metrica("brimo_comandos_retirados_total", "counter", "Comandos retirados da fila sem serem executados desde o inicio");
    valor("brimo_comandos_retirados_total", double(e.comandosRetirados));
    metrica("brimo_abastecimentos_quarentena", "gauge", "Abastecimentos em quarentena");
    valor("brimo_abastecimentos_quarentena", e.quarentena.size());
    metrica("brimo_abastecimentos_pendentes", "gauge", "Abastecimentos esperando gravacao");
    valor("brimo_abastecimentos_pendentes", e.pendentes.size());
    metrica("brimo_comandos_total", "counter", "Comandos concluidos por resultado");
    for (auto it = e.comandosPorResultado.cbegin(); it != e.comandosPorResultado.cend(); ++it) {
        // Each key packs the command and its return: the first line is the command and the rest is
        // the return, each escaped as its own label.
        const QString comando = it.key().section(QLatin1Char('\n'), 0, 0);
        const QString retorno = it.key().section(QLatin1Char('\n'), 1);
        valor("brimo_comandos_total", double(it.value()),
              QStringLiteral("comando=\"%1\",retorno=\"%2\"").arg(rotulo(comando), rotulo(retorno)));
    }
    metrica("brimo_ativo", "gauge", "1 quando ativo, 0 quando fora (enlace, banco, portao); ausente quando desconhecido");
    // Links whose state is not known get no sample at all, so the series is absent rather than
    // reporting 0 for off.
    for (int i = 0; i < EstadoPainel::Tipos; ++i)
        if (e.ligacoes[size_t(i)].conhecido)
            valor("brimo_ativo", e.ligacoes[size_t(i)].ativo ? 1 : 0,
                  QStringLiteral("tipo=\"%1\"").arg(QLatin1String(NomesTipos[i])));
    const QMap<QString, QPair<int, double>> porBico = lacunasPorBico(e);
    const auto porBicoValor = [&](const char* nome, const std::function<double(const QPair<int, double>&)>& v) {
        for (auto it = porBico.cbegin(); it != porBico.cend(); ++it)
            valor(nome, v(*it), QStringLiteral("bico=\"%1\"").arg(rotulo(it.key())));
    };
    metrica("brimo_encerrante_lacunas_total", "counter",
            "Lacunas no encerrante por bico: abastecimentos cujo encerrante inicial nao segue o final do anterior");
    porBicoValor("brimo_encerrante_lacunas_total", [](const QPair<int, double>& p) { return p.first; });
    metrica("brimo_encerrante_litros_faltando", "gauge", "Litros das lacunas no encerrante por bico (negativo: recuo)");
    porBicoValor("brimo_encerrante_litros_faltando",
                 [](const QPair<int, double>& p) { return std::round(p.second * 100) / 100; });
    metrica("brimo_quedas_total", "counter", "Quedas desde o inicio (enlace, banco, portao)");
    // Unlike brimo_ativo, drops are written for every type, known or not.
    for (int i = 0; i < EstadoPainel::Tipos; ++i)
        valor("brimo_quedas_total", double(e.quedas[size_t(i)]), QStringLiteral("tipo=\"%1\"").arg(QLatin1String(NomesTipos[i])));
    // The text is built as a QString and sent as UTF-8 bytes.
    return t.toUtf8();
}
