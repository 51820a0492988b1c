#pragma once
#include <QtGlobal>

// The computed columns of a stored fueling.
namespace CalculoAbastecimento {

// x rounded to three decimals the way the stored values are: formatted with
// "###,###,####0.000", thousands separators removed, read back.
double arredondar3(double x);

// The litres that, at the unit price, reach the amount, rounded to three decimals:
// start from amount / price, then (at most 200 times) add the shortfall while the
// rounded litres times the price stay below the amount. 'escala' is the scale of
// amount and price (10,000 for Companytec's fixed-point numbers, else 1); the
// shortfall is divided by it. A price of 0 raises Erro (nothing to divide by).
double litrosAjustados(double valor, double preco, double escala = 1);

// True when the totalizer formatted "###,###,##0.00" has 12 or more characters
// (1,000,000.00 or more): it already carries its millions.
bool encerranteComMilhoes(double encerrante);

// The four totalizer columns of BICOSABAST.
struct Encerrantes {
    double ENCERRANTE = 0;
    double ENCERRANTEL = 0;
    double ENCERRANTE_ANTERIOR = 0;
    double ENCERRANTEL_ANTERIOR = 0;
};

// Companytec and VLTech: E after the fueling, L litres, M the nozzle's rolled-over
// millions (MIL), added unless E already carries them.
Encerrantes regraEncerrante(double encerrante, double litros, qint64 mil);

}
