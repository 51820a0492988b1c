/*
 * Keeps one concentrator for the whole process behind one recursive lock. The concentrator is
 * rebuilt whenever the three environment variables name other inputs than the ones it was built
 * from.
 */
#include "simulator/Simulador.h"

namespace simulador {

std::recursive_mutex& travaProcesso()
{
    static std::recursive_mutex trava;
    return trava;
}

Concentrador& doProcesso()
{
    static std::unique_ptr<Concentrador> atual;
    static QString origem;   // what 'atual' was built from

    const QString cenario = qEnvironmentVariable("BRIMO_SIMULADOR");
    const QString diario = qEnvironmentVariable("BRIMO_SIMULADOR_DIARIO");
    const QString banco = qEnvironmentVariable("BRIMO_SIMULADOR_BANCO");
    const QString escolha = cenario.isEmpty() ? QStringLiteral("demo:") + diario + QLatin1Char('\n') + banco
                                              : QStringLiteral("cenario:") + cenario;
    // The old concentrator is dropped before the new one is built. If building raises, nothing is
    // kept and 'origem' keeps its old value, so the next call tries again.
    if (!atual || escolha != origem) {
        atual.reset();
        atual = cenario.isEmpty() ? Concentrador::demonstracao(diario, banco) : Concentrador::deCenario(cenario);
        origem = escolha;
    }
    return *atual;
}

}  // namespace simulador
