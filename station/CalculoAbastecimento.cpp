/*
 * Implements the fueling calculations declared in the header, using Regional's number formatting
 * both for rounding and for the millions test. Each function stands alone and keeps no state.
 */
#include "station/CalculoAbastecimento.h"

#include "base/Erro.h"
#include "base/Regional.h"

double CalculoAbastecimento::arredondar3(double x)
{
    QString texto = Regional::formatarNumero(QStringLiteral("###,###,####0.000"), x);
    texto.remove(QLatin1Char('.'));
    return Regional::lerNumero(texto);
}

double CalculoAbastecimento::litrosAjustados(double valor, double preco, double escala)
{
    if (preco == 0)
        throw Erro(QStringLiteral("Divisão por zero: preço unitário zero no cálculo dos litros ajustados"));
    double v = arredondar3(valor / preco);
    for (int i = 0; i < 200 && valor > arredondar3(v) * preco; ++i)
        v += (valor - arredondar3(v) * preco) / escala;
    return arredondar3(v);
}

bool CalculoAbastecimento::encerranteComMilhoes(double encerrante)
{
    return Regional::formatarNumero(QStringLiteral("###,###,##0.00"), encerrante).size() >= 12;
}

CalculoAbastecimento::Encerrantes CalculoAbastecimento::regraEncerrante(double e, double l, qint64 mil)
{
    // E = 1234.5, L = 20, MIL = 2: the formatted E has 8 characters, so 2,000,000 is added, giving
    // 2001234.5, 1234.5, 2001214.5 and 1214.5.
    const double milhoes = encerranteComMilhoes(e) ? 0 : static_cast<double>(mil) * 1000000.0;
    return {milhoes + e, e, milhoes + e - l, e - l};
}
