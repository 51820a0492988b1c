#include "command/CapacidadeConcentrador.h"

CapacidadeConcentrador capacidadeConcentrador(int fornecedor)
{
    CapacidadeConcentrador c;
    switch (fornecedor) {
    case IndiceConcentrador::COMPANYTEC:
        c = {QStringLiteral("COMPANYTEC"), true, true, true};
        break;
    case 1:
        c.nome = QStringLiteral("EZTECH");   // no adapter: nothing reaches a concentrator
        break;
    case 2:
        c.nome = QStringLiteral("VWTECH");
        break;
    case IndiceConcentrador::HIRO:
        // Its price text exists for one to four places only.
        c = {QStringLiteral("HIRO"), true, true, true, 1, 4};
        break;
    case IndiceConcentrador::VLTECH:
        // No price levels; a price always goes in thousandths.
        c = {QStringLiteral("VLTECH"), true, false, true, 0, 255, 3};
        break;
    default:
        c.nome = QString::number(fornecedor);
    }
    return c;
}

bool CapacidadeConcentrador::executa(const QString& COMANDO) const
{
    if (COMANDO == QLatin1String("P"))
        return preco;
    if (COMANDO == QLatin1String("1") || COMANDO == QLatin1String("2"))
        return niveis;
    return COMANDO == QLatin1String("E") && encerrante;
}
