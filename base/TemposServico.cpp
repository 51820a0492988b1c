/*
 * Reads the command port and the cycle timings from BRIMO_ environment variables, each one checked
 * against its own range. Any value that is unset or invalid falls back to the struct's default,
 * field by field. atual caches the result in a function-local static, so the environment is read
 * only on the first call and later changes are ignored.
 */
#include "base/TemposServico.h"

#include <QString>
#include <cstdio>

namespace {

// A variable that is set but holds no number in range is named on standard error
// and the default stays.
int lerVariavel(const char* nome, int padrao, int minimo, int maximo)
{
    if (!qEnvironmentVariableIsSet(nome))
        return padrao;
    bool ok = false;
    const int valor = qEnvironmentVariable(nome).trimmed().toInt(&ok);
    if (!ok || valor < minimo || valor > maximo) {
        std::fprintf(stderr, "%s inválido: use um número de %d a %d (fica %d)\n", nome, minimo, maximo, padrao);
        return padrao;
    }
    return valor;
}

TemposServico ler()
{
    TemposServico t;
    // The range 1..65535 makes the quint16 cast lossless, and port 0 is refused, so the default
    // stays.
    t.portaComandos = quint16(lerVariavel("BRIMO_PORTA_COMANDOS", t.portaComandos, 1, 65535));
    t.intervaloCicloMs = lerVariavel("BRIMO_INTERVALO_CICLO_MS", t.intervaloCicloMs, 1, 3600000);
    t.primeiroCicloMs = lerVariavel("BRIMO_PRIMEIRO_CICLO_MS", t.primeiroCicloMs, 1, 3600000);
    t.pausaInicioMs = lerVariavel("BRIMO_PAUSA_INICIO_MS", t.pausaInicioMs, 0, 60000);
    t.regravarStatusMs = lerVariavel("BRIMO_REGRAVAR_STATUS_MS", t.regravarStatusMs, 1, 3600000);
    return t;
}

}

const TemposServico& TemposServico::atual()
{
    static const TemposServico t = ler();
    return t;
}
