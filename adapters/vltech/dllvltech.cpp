/*
 * Binds each VLOne entry point by name through biblioteca_ and runs it inside
 * RastroChamadas::rastrear under that name, with the channel and price passed along for the trace.
 * Reading calls hand the library a 255-byte buffer whose first byte is the length, decode the text
 * through the stations' code page, and return code and text together as a Leitura so the trace
 * shows both. Only the code, and the text where the method asks for it, reach the caller.
 */
#include "adapters/vltech/dllvltech.h"

#include "base/CodigoPagina.h"
#include "base/RastroChamadas.h"

namespace {
// A reading call's code and the text it left in the buffer, as the call trace shows them.
struct Leitura {
    int32_t codigo;
    QString texto;
    // The code and text are joined by one space: code 0 with text "ABC" gives "0 ABC".
    QString rastro() const { return QString::number(codigo) + QLatin1Char(' ') + texto; }
};
}

QString BufferVLOne::texto() const
{
    // Byte 0 is the length the library wrote, so only that many bytes after it are decoded; a
    // length of 0 gives an empty text.
    return CodigoPagina::decodificar(QByteArray(reinterpret_cast<const char*>(bytes_ + 1), bytes_[0]));
}

DllVLTech::DllVLTech(QString pasta) : biblioteca_(QStringLiteral("VLOne"), std::move(pasta)) {}

uint8_t DllVLTech::VL_AbrePorta()
{
    return RastroChamadas::rastrear("VL_AbrePorta", [&] { return biblioteca_.funcao<uint8_t (VLONE_CHAMADA*)()>("VL_AbrePorta")(); });
}

void DllVLTech::VL_FechaPorta()
{
    RastroChamadas::rastrear("VL_FechaPorta", [&] { biblioteca_.funcao<void (VLONE_CHAMADA*)()>("VL_FechaPorta")(); });
}

int32_t DllVLTech::VL_LerDataHora(BufferVLOne& buffer)
{
    return RastroChamadas::rastrear("VL_LerDataHora", [&] {
        const int32_t r = biblioteca_.funcao<int32_t (VLONE_CHAMADA*)(uint8_t*, int32_t)>("VL_LerDataHora")(
            buffer.dados(), BufferVLOne::Maximo);
        // This buffer belongs to the caller and is not reset here, unlike the two readers below;
        // its text is decoded only for the trace.
        return Leitura{r, buffer.texto()};
    }).codigo;
}

int32_t DllVLTech::VL_AcertaDataHora()
{
    return RastroChamadas::rastrear("VL_AcertaDataHora", [&] { return biblioteca_.funcao<int32_t (VLONE_CHAMADA*)()>("VL_AcertaDataHora")(); });
}

void DllVLTech::VL_MudarPrecoBomba(uint8_t canal, int32_t precoMilesimos)
{
    RastroChamadas::rastrear("VL_MudarPrecoBomba", [&] {
        biblioteca_.funcao<void (VLONE_CHAMADA*)(uint8_t, int32_t)>("VL_MudarPrecoBomba")(canal, precoMilesimos);
    }, canal, precoMilesimos);
}

int32_t DllVLTech::VL_LerDadosAtuais(uint8_t canal, QString& texto)
{
    const Leitura l = RastroChamadas::rastrear("VL_LerDadosAtuais", [&] {
        // The buffer lives only inside the traced call, so its text leaves it as a copy in the
        // returned Leitura.
        BufferVLOne buffer;
        buffer.zerar();
        const int32_t r = biblioteca_.funcao<int32_t (VLONE_CHAMADA*)(uint8_t*, int32_t, uint8_t)>("VL_LerDadosAtuais")(
            buffer.dados(), BufferVLOne::Maximo, canal);
        return Leitura{r, buffer.texto()};
    }, canal);
    // 'texto' is set only after the trace returns, from the copy in Leitura.
    texto = l.texto;
    return l.codigo;
}

int32_t DllVLTech::VL_LerDadosAbast(QString& texto)
{
    const Leitura l = RastroChamadas::rastrear("VL_LerDadosAbast", [&] {
        BufferVLOne buffer;
        buffer.zerar();
        const int32_t r = biblioteca_.funcao<int32_t (VLONE_CHAMADA*)(uint8_t*, int32_t)>("VL_LerDadosAbast")(
            buffer.dados(), BufferVLOne::Maximo);
        return Leitura{r, buffer.texto()};
    });
    texto = l.texto;
    return l.codigo;
}

int32_t DllVLTech::VL_ApagaAbastMem()
{
    return RastroChamadas::rastrear("VL_ApagaAbastMem", [&] { return biblioteca_.funcao<int32_t (VLONE_CHAMADA*)()>("VL_ApagaAbastMem")(); });
}
