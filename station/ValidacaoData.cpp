#include "station/ValidacaoData.h"

#include "base/LogTela.h"
#include "base/Regional.h"

namespace {

bool antiga(const QDate& d)
{
    return d <= QDate(2010, 1, 1);
}

// The replacement lines: the date is read back and written again; a date that does
// not survive that is today's.
QString anunciarTroca(LogTela& memo1, const QString& dataTexto)
{
    memo1.adicionarComHora(QStringLiteral("- Validando data ") + dataTexto);
    try {
        const QString relida = Regional::data(Regional::lerData(dataTexto));
        memo1.adicionarComHora(QStringLiteral("- data ") + relida + QStringLiteral(" Validada"));
        return relida;
    } catch (const std::exception&) {
        const QString hoje = Regional::data(QDate::currentDate());
        memo1.adicionarComHora(QStringLiteral("- data ") + hoje + QStringLiteral(" Corrigida"));
        return hoje;
    }
}

}

QString ValidacaoData::validar(LogTela& memo1, const QString& dataTexto)
{
    // Today's date is set in the handler: set before the try, the optimised build
    // (GCC 12, -O2) handed the handler's path a stale register instead.
    QDate d;
    try {
        d = Regional::lerData(dataTexto);
    } catch (const std::exception&) {
        d = QDate::currentDate();
    }
    if (!antiga(d) && dataTexto != QLatin1String("00/00/0000"))
        return dataTexto;
    return anunciarTroca(memo1, Regional::data(QDate::currentDate()));
}

QDateTime ValidacaoData::validar(LogTela& memo1, const QDateTime& dataHora)
{
    const bool zero = !dataHora.isValid() || dataHora == Regional::origem();
    if (!zero && !antiga(dataHora.date()))
        return dataHora;
    const QString texto = anunciarTroca(memo1, Regional::data(QDate::currentDate()));
    return Regional::soData(Regional::lerData(texto));
}
