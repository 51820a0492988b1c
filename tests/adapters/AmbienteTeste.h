#pragma once
// What the service lends an adapter, for a test: the run-time state, Memo1, the poll
// timer and the link captions, over a fresh demonstration station database.
#include "base/LogTela.h"
#include "base/Temporizador.h"
#include "service/Adaptador.h"
#include "tests/station/PostoTeste.h"

#include <QLabel>
#include <QPlainTextEdit>

struct AmbienteTeste {
    PostoTeste banco;
    Tdm& dm = banco.dm;
    EstadoPosto estado;
    QPlainTextEdit caixa;
    LogTela memo1{&caixa};
    Temporizador timer1{2000};
    QLabel labelPorta, labelIP;

    AmbienteAdaptador ambiente() { return {estado, dm, memo1, timer1, labelPorta, labelIP}; }
};
