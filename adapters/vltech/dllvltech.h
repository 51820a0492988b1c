#pragma once
#include "adapters/BibliotecaVendedor.h"

#include <QString>

#include <cstdint>

// The vendor's library declares the standard convention on 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64)
#define VLONE_CHAMADA __stdcall
#else
#define VLONE_CHAMADA
#endif

// The text buffer of the VLOne calls: byte 0 the length (0..255), then the 8-bit
// characters. The caller owns it; the library fills it.
class BufferVLOne {
public:
    static constexpr int32_t Maximo = 255;

    void zerar() { bytes_[0] = 0; }
    QString texto() const;            // decoded from the stations' code page
    uint8_t* dados() { return bytes_; }

private:
    uint8_t bytes_[256] = {};
};

// The VLTech concentrator library VLOne (VLOne.dll, libVLOne.so), loaded at the first
// call. The library keeps its own port settings. A missing library or function raises
// Erro; an error the library raises passes through.
class DllVLTech {
public:
    explicit DllVLTech(QString pasta = {});   // empty = the executable's folder

    uint8_t VL_AbrePorta();                    // 1 = open
    void VL_FechaPorta();
    int32_t VL_LerDataHora(BufferVLOne& buffer);   // 0 = the buffer holds the clock
    int32_t VL_AcertaDataHora();               // 0 = set
    void VL_MudarPrecoBomba(uint8_t canal, int32_t precoMilesimos);
    // 0 = 'texto' holds the channel's current-data string (buffer length set to 0 first).
    int32_t VL_LerDadosAtuais(uint8_t canal, QString& texto);
    // 0 = 'texto' holds one stored fueling (buffer length set to 0 first).
    int32_t VL_LerDadosAbast(QString& texto);
    int32_t VL_ApagaAbastMem();                // removes the fueling read last

private:
    BibliotecaVendedor biblioteca_;
};
