#pragma once
#include "base/ClienteRest.h"
#include "station/ConexaoBanco.h"
#include "station/Consulta.h"

#include <QObject>
#include <mutex>

// The data module: the station connection, its named queries, the database lock
// and the REST gate client. Created first at
// program start; lives for the whole run.
class Tdm : public QObject {
    Q_OBJECT
    std::mutex trava_;  // first, so it outlives everything that takes it

public:
    explicit Tdm(QObject* parent = nullptr);
    ~Tdm() override;

    // The database lock: held around every close-set-open/execute-read sequence,
    // on the main thread and on the command server's threads alike.
    std::unique_lock<std::mutex> travar() { return std::unique_lock(trava_); }

    ConexaoBanco Conexao;
    Consulta sqlBico;
    Consulta sqlVerifica;
    Consulta QryInsertAb;
    Consulta sqlPrecoCelular;
    Consulta sqltemp;
    Consulta sqlVerEstoque;
    Consulta qryUpdateStatus;
    Consulta sqlValida;
    Consulta sqlCountBicos;
    Consulta sqlBicosStatus;

    ClienteRest RESTDataBase;   // the REST gate of the connection check
};
