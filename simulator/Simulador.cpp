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
    const QString escolha = cenario.isEmpty() ? QStringLiteral("demo:") + qEnvironmentVariable("BRIMO_SIMULADOR_DIARIO")
                                              : QStringLiteral("cenario:") + cenario;
    if (!atual || escolha != origem) {
        atual.reset();
        atual = cenario.isEmpty() ? Concentrador::demonstracao(qEnvironmentVariable("BRIMO_SIMULADOR_DIARIO"))
                                  : Concentrador::deCenario(cenario);
        origem = escolha;
    }
    return *atual;
}

}  // namespace simulador
