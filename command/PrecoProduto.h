#pragma once
#include "command/FilaComandos.h"

class Tdm;

// After the concentrator took a plain price change: the station nozzle NRBICO of the
// queue record (read as an integer, looked up as "000") gets the new PRECO in its
// price table (TABELA_PRECO_PROD) or, without one, as its product's sale price.
// Takes the database lock; raises Erro (a NRBICO that is not a number, a database
// error) after one LogAutomacao.txt line naming the nozzle, the new price, the price
// the table keeps and the cause.
void AtualizarPrecoProduto(Tdm& dm, const RegistroComando& registro);
