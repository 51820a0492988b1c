/*
 * Converts between the station's values and the Hiro server's texts and codes. Numbers that will
 * not parse fall back to 0, prices go through digitosPreco, status letters become words, card
 * codes are padded, durations are clamped to one day, and the four totalizer columns come from the
 * nozzle's texts and its MIL.
 */
#include "adapters/hiro/CalculoHiro.h"

#include "adapters/PassoComando.h"
#include "base/Regional.h"

#include <algorithm>

namespace CalculoHiro {

int32_t numeroBico(const QString& BICO)
{
    int n = 0;
    return Regional::tentarLerInteiro(BICO, n) ? n : 0;
}

QString textoPreco(double PRECO, double DECIMAL)
{
    // int() truncates, so a DECIMAL of 2.9 counts as 2 places; 0, 5 or a negative count gives the
    // empty text.
    const int casas = int(DECIMAL);
    if (casas < 1 || casas > 4)
        return {};
    return digitosPreco(PRECO, casas, true);
}

QString textoRelogio(const QDateTime& agora)
{
    // HH is the 24-hour form, so an afternoon hour is written as 13 to 23.
    return agora.toString(QStringLiteral("yyMMddHHmmss"));
}

double encerrante(const QString& texto)
{
    double v = 0;
    return Regional::tentarLerNumero(texto, v) ? v : 0;
}

QString textoStatus(int32_t codigo)
{
    switch (codigo) {
    // Status is a character code, so it is matched against char literals: 76 ('L') gives "Livre".
    case 'C': return QStringLiteral("Espera");
    case 'D': return QStringLiteral("Falha");
    case 'E': return QStringLiteral("Bloqueado");
    case 'L': return QStringLiteral("Livre");
    case 'O': return QStringLiteral("ABASTEC");
    default: return {};
    }
}

QString cartao(const QString& CodigoCartao)
{
    return CodigoCartao.rightJustified(16, QLatin1Char('0'));
}

QDateTime tempo(int32_t segundos)
{
    // Negative seconds give 00:00:00 and anything above 86399 gives 23:59:59. For example, 3725
    // gives 01:02:05 and 90000 gives 23:59:59.
    return Regional::horaDoDia(QTime(0, 0).addSecs(std::clamp(segundos, 0, 86399)));
}

CalculoAbastecimento::Encerrantes regraEncerrante(const QString& EncerranteFinal, const QString& EncerranteInicial,
                                                  double litros, qint64 mil)
{
    const double E = encerrante(EncerranteFinal);
    // MIL counts whole millions: a mil of 2 adds 2000000 to the totalizer.
    const double milhoes = double(mil) * 1000000.0;
    // When encerranteComMilhoes accepts E, E already carries the millions, and the MIL offset is
    // left out.
    const bool W = CalculoAbastecimento::encerranteComMilhoes(E);
    // The text compared with "0" code by code: "0,00" and "1..." pass, "", "0", " 5", "-1" do not.
    const bool F = EncerranteFinal > QLatin1String("0");
    CalculoAbastecimento::Encerrantes r;
    r.ENCERRANTEL = E;
    r.ENCERRANTEL_ANTERIOR = E;
    if (W) {
        r.ENCERRANTE = F ? E : Regional::lerNumero(EncerranteInicial) + litros;
        r.ENCERRANTE_ANTERIOR = E - litros;
    } else {
        // Worked case with W false, E 1500.5, mil 2 and litros 10. If F is true, ENCERRANTE is
        // 2001500.5. In both cases ENCERRANTE_ANTERIOR is 2001490.5. If F is false, ENCERRANTE is
        // EncerranteInicial plus 10 plus 2000000.
        r.ENCERRANTE = F ? milhoes + E : Regional::lerNumero(EncerranteInicial) + litros + milhoes;
        r.ENCERRANTE_ANTERIOR = milhoes + E - litros;
    }
    return r;
}

}
