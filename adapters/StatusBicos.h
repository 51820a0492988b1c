#pragma once
// The nozzle state every concentrator adapter publishes at the end of a poll cycle:
// one row of BICOSAP per concentrator position, read by the station-management
// software.
#include <QString>

class Tdm;

// "update BICOSAP  set status='<palavra>' where POSICAO_ST_CONCENTRADOR=<posicao>",
// under the database lock. Raises what the database raises.
void gravarStatusBico(Tdm& dm, int posicao, const QString& palavra);
