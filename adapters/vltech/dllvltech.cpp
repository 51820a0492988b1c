#include "adapters/vltech/dllvltech.h"

#include "base/CodigoPagina.h"

QString BufferVLOne::texto() const
{
    return CodigoPagina::decodificar(QByteArray(reinterpret_cast<const char*>(bytes_ + 1), bytes_[0]));
}

DllVLTech::DllVLTech(QString pasta) : biblioteca_(QStringLiteral("VLOne"), std::move(pasta)) {}

uint8_t DllVLTech::VL_AbrePorta()
{
    return biblioteca_.funcao<uint8_t (VLONE_CHAMADA*)()>("VL_AbrePorta")();
}

void DllVLTech::VL_FechaPorta()
{
    biblioteca_.funcao<void (VLONE_CHAMADA*)()>("VL_FechaPorta")();
}

int32_t DllVLTech::VL_LerDataHora(BufferVLOne& buffer)
{
    return biblioteca_.funcao<int32_t (VLONE_CHAMADA*)(uint8_t*, int32_t)>("VL_LerDataHora")(buffer.dados(),
                                                                                          BufferVLOne::Maximo);
}

int32_t DllVLTech::VL_AcertaDataHora()
{
    return biblioteca_.funcao<int32_t (VLONE_CHAMADA*)()>("VL_AcertaDataHora")();
}

void DllVLTech::VL_MudarPrecoBomba(uint8_t canal, int32_t precoMilesimos)
{
    biblioteca_.funcao<void (VLONE_CHAMADA*)(uint8_t, int32_t)>("VL_MudarPrecoBomba")(canal, precoMilesimos);
}

int32_t DllVLTech::VL_LerDadosAtuais(uint8_t canal, QString& texto)
{
    BufferVLOne buffer;
    buffer.zerar();
    const int32_t r = biblioteca_.funcao<int32_t (VLONE_CHAMADA*)(uint8_t*, int32_t, uint8_t)>("VL_LerDadosAtuais")(
        buffer.dados(), BufferVLOne::Maximo, canal);
    texto = buffer.texto();
    return r;
}

int32_t DllVLTech::VL_LerDadosAbast(QString& texto)
{
    BufferVLOne buffer;
    buffer.zerar();
    const int32_t r =
        biblioteca_.funcao<int32_t (VLONE_CHAMADA*)(uint8_t*, int32_t)>("VL_LerDadosAbast")(buffer.dados(), BufferVLOne::Maximo);
    texto = buffer.texto();
    return r;
}

int32_t DllVLTech::VL_ApagaAbastMem()
{
    return biblioteca_.funcao<int32_t (VLONE_CHAMADA*)()>("VL_ApagaAbastMem")();
}
