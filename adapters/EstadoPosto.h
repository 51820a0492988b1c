#pragma once
#include <QString>
#include <cstdint>

// Run-time state of the station service that the adapters read and report to. All
// start empty, 0 or false.
struct EstadoPosto {
    QString vConctado;          // "S" when the last connection check reached both servers
    QString pIdentFid;          // "S" when attendant identification was on at the last start
    QString vIP;                // concentrator address, medium REDE
    QString vTipo;              // vendor index as text ("0", "3", "4")
    QString vPortaUSB;          // USB port name, medium USB
    QString AbInvalido;         // VLTech fueling validation flag
    int32_t vPorta = 0;         // serial port number, medium SERIAL; 0 = none
    bool vIdentFid = false;     // pIdentFid == "S"
    bool vBancoAtivo = false;   // the poll gate
    // The link as the adapter's connect step left it (the captions of the hidden
    // "Dados" page): serial port, network address.
    QString LabelPorta;
    QString LabelIP;
};
