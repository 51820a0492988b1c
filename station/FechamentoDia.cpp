/*
 * Builds a day's closing per nozzle from BICOSABAST and renders it as an aligned text table or as
 * CSV. calcular reads the day's rows ordered by nozzle and ID, and folds consecutive rows of one
 * nozzle into a Bico. litrosEncerrante and diferenca derive their figures from a Bico on demand,
 * both rounded to the totalizer resolution. texto and csv only format Bicos already computed,
 * printing "-" or an empty field where a figure is absent.
 */
#include "station/FechamentoDia.h"

#include "base/Regional.h"
#include "station/ContinuidadeEncerrante.h"
#include "station/Consulta.h"

#include <cmath>

namespace {

QString numero(double v, int casas)
{
    return Regional::formatarNumero(QStringLiteral("###,###,##0.") + QString(casas, QLatin1Char('0')), v);
}

QString opcional(const std::optional<double>& v)
{
    return v ? numero(*v, 2) : QStringLiteral("-");
}

// Uses the same 0.01 L rounding as the gap check, so 24.999999 shows as 25.00 rather than carrying
// float noise.
double naResolucao(double v)
{
    return std::round(v / ContinuidadeEncerrante::Resolucao) * ContinuidadeEncerrante::Resolucao;
}

}  // namespace

std::optional<double> FechamentoDia::Bico::litrosEncerrante() const
{
    // Absent when none of the nozzle's fuelings had a known totalizer.
    if (!encerranteInicial || !encerranteFinal)
        return std::nullopt;
    // Known rows 100.00→110.00 and 110.00→125.50 give 125.50 − 100.00 = 25.50 litres.
    return naResolucao(*encerranteFinal - *encerranteInicial);
}

std::optional<double> FechamentoDia::Bico::diferenca() const
{
    const std::optional<double> l = litrosEncerrante();
    // A single unknown row leaves the difference out, because its uncounted litres would otherwise
    // look like a gap. With 25.50 counted and 25.50 captured, the difference is 0.00.
    if (!l || desconhecidos > 0)
        return std::nullopt;
    return naResolucao(*l - litrosCapturados);
}

QList<FechamentoDia::Bico> FechamentoDia::calcular(ConexaoBanco& conexao, const QDate& dia,
                                                   const QSet<qint64>& desconhecidos)
{
    Consulta q(conexao, QStringLiteral("fechamentoDia"));
    q.definirSql(QStringLiteral("select ID, NRBICO, TOTAL_LITROS, TOTAL_PAGAR, ENCERRANTE, ENCERRANTE_ANTERIOR, "
                                "ENCERRANTEL from BICOSABAST with (NOLOCK) where DATA = :DIA order by NRBICO, ID"));
    // DATA holds the date alone, so the parameter is the day at midnight.
    q.dataHora(QStringLiteral("DIA"), Regional::soData(dia));
    QList<Bico> r;
    for (const QVariantMap& l : q.linhas(std::numeric_limits<int>::max())) {
        const QString nrbico = l.value("NRBICO").toString();
        // Rows come sorted by NRBICO, so a change of nozzle starts a new Bico. Sorting by ID makes
        // the first and last known rows those with the lowest and highest ID.
        if (r.isEmpty() || r.last().bico != nrbico)
            r << Bico{nrbico};
        Bico& b = r.last();
        ++b.abastecimentos;
        b.valor += l.value("TOTAL_PAGAR").toDouble();
        b.litrosCapturados += l.value("TOTAL_LITROS").toDouble();
        // An unknown row still counts in fuelings, amount and captured litres, but leaves the
        // totalizers alone.
        if (l.value("ENCERRANTEL").toDouble() == 0 || desconhecidos.contains(l.value("ID").toLongLong())) {
            ++b.desconhecidos;
            continue;
        }
        // The first known row sets the start, and every known row overwrites the end, so the last
        // one stands.
        if (!b.encerranteInicial)
            b.encerranteInicial = l.value("ENCERRANTE_ANTERIOR").toDouble();
        b.encerranteFinal = l.value("ENCERRANTE").toDouble();
    }
    return r;
}

QString FechamentoDia::texto(const QDate& dia, const QList<Bico>& bicos)
{
    QString t = QStringLiteral("Fechamento do dia %1\n\n").arg(Regional::data(dia));
    const auto linha = [&t](const QStringList& campos) {
        // One width per column: the nozzle is left-aligned and every figure right-aligned.
        static const int larguras[] = {6, 8, 14, 18, 18, 14, 14, 12, 14};
        for (int i = 0; i < campos.size(); ++i)
            t += i == 0 ? campos.at(i).leftJustified(larguras[i]) : campos.at(i).rightJustified(larguras[i]);
        t += QLatin1Char('\n');
    };
    linha({QStringLiteral("Bico"), QStringLiteral("Abast."), QStringLiteral("Valor"), QStringLiteral("Enc. inicial"),
           QStringLiteral("Enc. final"), QStringLiteral("L encerr."), QStringLiteral("L gravados"),
           QStringLiteral("Diferença"), QStringLiteral("Enc. descon.")});
    for (const Bico& b : bicos)
        linha({b.bico, QString::number(b.abastecimentos), numero(b.valor, 2), opcional(b.encerranteInicial),
               opcional(b.encerranteFinal), opcional(b.litrosEncerrante()), numero(b.litrosCapturados, 3),
               opcional(b.diferenca()), QString::number(b.desconhecidos)});
    if (bicos.isEmpty())
        t += QStringLiteral("nenhum abastecimento gravado neste dia\n");
    return t;
}

QString FechamentoDia::csv(const QList<Bico>& bicos)
{
    QString t = QStringLiteral("bico;abastecimentos;valor;encerrante_inicial;encerrante_final;litros_encerrante;"
                               "litros_gravados;diferenca;encerrantes_desconhecidos\n");
    // An absent figure becomes an empty field.
    const auto campo = [](const std::optional<double>& v) { return v ? Regional::numeroGeral(*v) : QString(); };
    for (const Bico& b : bicos)
        t += QStringList{b.bico,
                         QString::number(b.abastecimentos),
                         Regional::numeroGeral(b.valor),
                         campo(b.encerranteInicial),
                         campo(b.encerranteFinal),
                         campo(b.litrosEncerrante()),
                         Regional::numeroGeral(b.litrosCapturados),
                         campo(b.diferenca()),
                         QString::number(b.desconhecidos)}
                 .join(QLatin1Char(';'))
             + QLatin1Char('\n');
    return t;
}
