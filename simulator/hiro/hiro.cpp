// Stand-in for the Hiro COM server ComunicacaoDelphi, on the concentrator simulator,
// behind the plain C interface the Hiro client loads where there is no COM.
#include "adapters/hiro/InterfaceHiro.h"
#include "simulator/Simulador.h"
#include "simulator/hiro/ServidorHiro.h"

#include <QByteArray>

#include <functional>

// Gives each exported function C linkage and default visibility, so the client can look it up by
// its plain name in the shared library.
#define HIRO_EXPORTA extern "C" __attribute__((visibility("default")))

using simulador::Concentrador;
using simulador::ServidorHiro;

namespace {

// Thread-local, so each calling thread reads the message of its own last failure; it stays until
// the next failure on that thread replaces it.
thread_local QByteArray ultimoErro;
// Holds the UTF-8 bytes whose pointer Hiro_LerTexto hands out; that pointer stays valid only until
// the next successful Hiro_LerTexto on the same thread.
thread_local QByteArray ultimoTexto;

// Runs 'f' on the process's Hiro server: 0 when done, 1 with the message kept when
// the server (or the scenario) raised.
template <class F>
int32_t executar(F&& f)
{
    // Any std::exception raised by the simulator or by the server, ErroHiro included, becomes
    // result 1 here instead of crossing the C boundary.
    try {
        simulador::usar([&](Concentrador& c) { f(c.anexo<ServidorHiro>()); });
        return 0;
    } catch (const std::exception& e) {
        ultimoErro = e.what();
        return 1;
    }
}

// Checks the destination before reaching the server, so a null pointer fails with 1 and no server
// call is made; *destino is written only when 'f' returns, so on a raise it keeps its old value.
template <class T>
int32_t devolver(T* destino, const std::function<T(ServidorHiro&)>& f)
{
    if (!destino) {
        ultimoErro = "Ponteiro de resultado nulo";
        return 1;
    }
    return executar([&](ServidorHiro& s) { *destino = f(s); });
}

// A null pointer gives a null QString instead of being dereferenced.
QString texto(const char* t)
{
    return t ? QString::fromUtf8(t) : QString();
}

}  // namespace

// The returned pointer points into this thread's buffer and stays valid until the next failure on
// the same thread.
HIRO_EXPORTA const char* Hiro_UltimoErro()
{
    return ultimoErro.constData();
}

// The handle written to *cliente is the client that the later calls take.
HIRO_EXPORTA int32_t Hiro_Criar(HiroObjeto* cliente)
{
    return devolver<HiroObjeto>(cliente, [](ServidorHiro& s) { return s.criar(); });
}

HIRO_EXPORTA int32_t Hiro_Liberar(HiroObjeto objeto)
{
    return executar([&](ServidorHiro& s) { s.liberar(objeto); });
}

HIRO_EXPORTA int32_t Hiro_TestarComunicacao(HiroObjeto cliente, int32_t* resultado)
{
    return devolver<int32_t>(resultado, [&](ServidorHiro& s) { return s.testarComunicacao(cliente); });
}

HIRO_EXPORTA int32_t Hiro_SetPAF_ECF_COMMtimeout(HiroObjeto cliente, int16_t valor)
{
    return executar([&](ServidorHiro& s) { s.commTimeout(cliente, valor); });
}

HIRO_EXPORTA int32_t Hiro_SetRelogioConcentrador(HiroObjeto cliente, const char* dataEHora, int32_t* resultado)
{
    return devolver<int32_t>(resultado, [&](ServidorHiro& s) { return s.setRelogio(cliente, texto(dataEHora)); });
}

HIRO_EXPORTA int32_t Hiro_SetPrecoBico(HiroObjeto cliente, int32_t numeroBico, const char* valorBico, int32_t* resultado)
{
    return devolver<int32_t>(resultado,
                             [&](ServidorHiro& s) { return s.setPreco(cliente, numeroBico, 0, texto(valorBico)); });
}

HIRO_EXPORTA int32_t Hiro_SetPrecoBicoNivel(HiroObjeto cliente, int32_t numeroBico, int32_t Nivel,
                                            const char* valorBico, int32_t* resultado)
{
    // A level other than 1 or 2 is refused like any argument the concentrator does not take.
    return devolver<int32_t>(resultado, [&](ServidorHiro& s) {
        // Level 0 is the server's code for the plain price, so it is mapped to -1 and refused,
        // rather than acting as Hiro_SetPrecoBico.
        return s.setPreco(cliente, numeroBico, Nivel == 0 ? -1 : Nivel, texto(valorBico));
    });
}

HIRO_EXPORTA int32_t Hiro_GetEncerrantesBico(HiroObjeto cliente, int32_t numeroBico, HiroObjeto* bico)
{
    return devolver<HiroObjeto>(bico, [&](ServidorHiro& s) { return s.getEncerrantes(cliente, numeroBico); });
}

HIRO_EXPORTA int32_t Hiro_GetLeituraDeAbastecimento(HiroObjeto cliente, HiroObjeto* abastecimento)
{
    return devolver<HiroObjeto>(abastecimento, [&](ServidorHiro& s) { return s.getLeitura(cliente); });
}

HIRO_EXPORTA int32_t Hiro_SetConfirmacaoLeituraAbastecimento(HiroObjeto cliente, HiroObjeto abastecimento,
                                                             HiroObjeto* devolvido)
{
    return devolver<HiroObjeto>(devolvido, [&](ServidorHiro& s) { return s.confirmar(cliente, abastecimento); });
}

HIRO_EXPORTA int32_t Hiro_GetStatusBico(HiroObjeto cliente, int32_t numeroBico, HiroObjeto* bico)
{
    return devolver<HiroObjeto>(bico, [&](ServidorHiro& s) { return s.getStatus(cliente, numeroBico); });
}

HIRO_EXPORTA int32_t Hiro_LerInteiro(HiroObjeto objeto, const char* membro, int32_t* valor)
{
    return devolver<int32_t>(valor, [&](ServidorHiro& s) { return s.lerInteiro(objeto, texto(membro)); });
}

HIRO_EXPORTA int32_t Hiro_LerReal(HiroObjeto objeto, const char* membro, double* valor)
{
    return devolver<double>(valor, [&](ServidorHiro& s) { return s.lerReal(objeto, texto(membro)); });
}

HIRO_EXPORTA int32_t Hiro_LerTexto(HiroObjeto objeto, const char* membro, const char** valor)
{
    return devolver<const char*>(valor, [&](ServidorHiro& s) {
        // The text is kept in ultimoTexto before its pointer is returned; if lerTexto raises,
        // neither ultimoTexto nor *valor changes.
        ultimoTexto = s.lerTexto(objeto, texto(membro)).toUtf8();
        return ultimoTexto.constData();
    });
}

HIRO_EXPORTA int32_t Hiro_LerObjeto(HiroObjeto objeto, const char* membro, HiroObjeto* valor)
{
    return devolver<HiroObjeto>(valor, [&](ServidorHiro& s) { return s.lerObjeto(objeto, texto(membro)); });
}

// Nothing is written back, so executar is used directly and the only result is 0 or 1.
HIRO_EXPORTA int32_t Hiro_GravarReal(HiroObjeto objeto, const char* membro, double valor)
{
    return executar([&](ServidorHiro& s) { s.gravarReal(objeto, texto(membro), valor); });
}
