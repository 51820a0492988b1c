#pragma once
#include <QString>

// The embedded station database: creates the SQLite file with the station tables
// and, when asked, the demonstration station (three tanks, six nozzles "001".."006"
// on concentrator codes "01".."06", nozzle 006 on price table "2", the 42 status
// positions, one contribuinte). An existing file is replaced. Raises Erro.
void criarBancoPosto(const QString& arquivoSqlite, bool comDemonstracao);
