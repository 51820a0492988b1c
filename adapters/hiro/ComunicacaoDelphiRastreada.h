#pragma once
#include "adapters/hiro/ComunicacaoDelphi.h"

// The client with every call to the COM server, and every member read of the objects
// it returns, recorded in the call trace of the status page.
std::unique_ptr<TComunicacaoDelphi> comunicacaoRastreada(std::unique_ptr<TComunicacaoDelphi> cliente);
