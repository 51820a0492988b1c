#pragma once
#include "simulator/Concentrador.h"

#include <mutex>

// The concentrator of this process, as a stand-in library sees it. The environment
// chooses it: BRIMO_SIMULADOR names a scenario file; without it the demo station
// runs, journalling to the file BRIMO_SIMULADOR_DIARIO names (if any), at the prices
// of the station database BRIMO_SIMULADOR_BANCO names (if any). It is built
// again when the variables name other files, so a test starts a fresh scenario by
// naming a new file.
namespace simulador {

std::recursive_mutex& travaProcesso();
Concentrador& doProcesso();   // the caller holds travaProcesso()

// Runs 'f' on the process's concentrator under its lock (the vendor libraries may be
// called from any thread). Raises std::runtime_error when the scenario is unusable.
template <class F>
auto usar(F&& f)
{
    std::lock_guard lk(travaProcesso());
    return f(doProcesso());
}

}  // namespace simulador
