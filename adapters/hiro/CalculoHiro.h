#pragma once
#include "station/CalculoAbastecimento.h"

#include <QDateTime>
#include <QString>

// The Hiro adapter's conversions between the queue, the station tables and the
// texts and codes of the Hiro COM server.
namespace CalculoHiro {

// BICO as the concentrator's nozzle number; 0 when it is not a whole number.
int32_t numeroBico(const QString& BICO);

// PRECO as the price text of SetPrecoBico / SetPrecoBicoNivel: the digits at DECIMAL
// places (1 to 4) with the "." between thousands (5.899 at 3 -> "5899", 1234.5 at
// 2 -> "1.23450"); empty for any other DECIMAL.
QString textoPreco(double PRECO, double DECIMAL);

// The clock text "yyMMddhhmmss".
QString textoRelogio(const QDateTime& agora);

// A totalizer text with the decimal comma; 0 when it is not a number.
double encerrante(const QString& texto);

// The BICOSAP word of a nozzle's Status code; empty for a code outside the table.
QString textoStatus(int32_t codigo);

// The card code with "0" in front up to 16 characters (a longer code stays whole).
QString cartao(const QString& CodigoCartao);

// The duration Tempo (seconds) as a time of day, at most 23:59:59.
QDateTime tempo(int32_t segundos);

// The four totalizer columns from the nozzle's EncerranteFinal and EncerranteInicial
// texts, the litres and the nozzle's MIL. Raises Erro when EncerranteInicial is
// needed and is not a number.
CalculoAbastecimento::Encerrantes regraEncerrante(const QString& EncerranteFinal, const QString& EncerranteInicial,
                                                  double litros, qint64 mil);

}
