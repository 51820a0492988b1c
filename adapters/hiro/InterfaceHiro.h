#pragma once
// The plain C interface of the Hiro stand-in library HIRO (libHIRO.so), which plays
// the COM server ComunicacaoDelphi on hosts without COM. One function per called
// operation; the returned fueling, nozzle and card objects are handles (0 = none),
// their members are read by name, as through IDispatch. Every function answers 0
// when done and 1 when the server raised; Hiro_UltimoErro then gives the message.
// Texts are UTF-8; a text handed out stays valid until the thread's next call.
#include <cstdint>

extern "C" {
typedef long long HiroObjeto;   // 64 bits on every platform

typedef int32_t (*Hiro_Criar_t)(HiroObjeto* cliente);
typedef int32_t (*Hiro_Liberar_t)(HiroObjeto objeto);
typedef const char* (*Hiro_UltimoErro_t)();

typedef int32_t (*Hiro_TestarComunicacao_t)(HiroObjeto cliente, int32_t* resultado);
typedef int32_t (*Hiro_SetPAF_ECF_COMMtimeout_t)(HiroObjeto cliente, int16_t valor);   // -1 = true
typedef int32_t (*Hiro_SetRelogioConcentrador_t)(HiroObjeto cliente, const char* dataEHora, int32_t* resultado);
typedef int32_t (*Hiro_SetPrecoBico_t)(HiroObjeto cliente, int32_t numeroBico, const char* valorBico,
                                       int32_t* resultado);
typedef int32_t (*Hiro_SetPrecoBicoNivel_t)(HiroObjeto cliente, int32_t numeroBico, int32_t Nivel,
                                            const char* valorBico, int32_t* resultado);
typedef int32_t (*Hiro_GetEncerrantesBico_t)(HiroObjeto cliente, int32_t numeroBico, HiroObjeto* bico);
typedef int32_t (*Hiro_GetLeituraDeAbastecimento_t)(HiroObjeto cliente, HiroObjeto* abastecimento);
typedef int32_t (*Hiro_SetConfirmacaoLeituraAbastecimento_t)(HiroObjeto cliente, HiroObjeto abastecimento,
                                                             HiroObjeto* devolvido);
typedef int32_t (*Hiro_GetStatusBico_t)(HiroObjeto cliente, int32_t numeroBico, HiroObjeto* bico);

// Members of the returned objects, by name.
typedef int32_t (*Hiro_LerInteiro_t)(HiroObjeto objeto, const char* membro, int32_t* valor);
typedef int32_t (*Hiro_LerReal_t)(HiroObjeto objeto, const char* membro, double* valor);   // DataHora: a COM date
typedef int32_t (*Hiro_LerTexto_t)(HiroObjeto objeto, const char* membro, const char** texto);
typedef int32_t (*Hiro_LerObjeto_t)(HiroObjeto objeto, const char* membro, HiroObjeto* valor);
typedef int32_t (*Hiro_GravarReal_t)(HiroObjeto objeto, const char* membro, double valor);
}
