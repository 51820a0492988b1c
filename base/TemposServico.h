#pragma once
#include <QtGlobal>

// The command port and the poll cycle's timings. A station always runs on the
// defaults; a test sets the environment variable of each value it needs to change,
// so several programs can run side by side with short cycles.
struct TemposServico {
    quint16 portaComandos = 5088;   // BRIMO_PORTA_COMANDOS
    int intervaloCicloMs = 2000;    // BRIMO_INTERVALO_CICLO_MS: between two cycles
    int primeiroCicloMs = 10000;    // BRIMO_PRIMEIRO_CICLO_MS: after the adapter's connect
    int pausaInicioMs = 1000;       // BRIMO_PAUSA_INICIO_MS: before the automatic start
    int regravarStatusMs = 60000;   // BRIMO_REGRAVAR_STATUS_MS: every BICOSAP row written again

    // The values in force, read from the environment once.
    static const TemposServico& atual();
};
