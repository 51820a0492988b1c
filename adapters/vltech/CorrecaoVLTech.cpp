/*
 * Repairs a VLTech fueling by running one pass of rules eleven times, so a value rebuilt in one
 * pass can feed another rule in the next. Every rule that fires writes a LogAutomacao entry with
 * the raw string. Within a pass, each rule sees the values left by the rules before it. validade
 * and encerranteRefeito only read the fueling, and corrigir uses validade to decide whether it
 * must be deleted.
 */
#include "adapters/vltech/CorrecaoVLTech.h"

#include "adapters/vltech/FormatosVLTech.h"
#include "base/LogAutomacao.h"
#include "base/Regional.h"

namespace {

constexpr int Passadas = 11;

// Rules C to F: a totalizer rebuilt from the other one and the volume; the entry is
// written whenever the condition holds, even when there is no volume to rebuild it with.
void corrigirEncerrante(TAbastecimento& a, bool condicao, double& alvo, double valor, const char* regra)
{
    if (!condicao)
        return;
    // Without volume the totalizer is left as it is, so the condition still holds and its entry is
    // written again on every pass.
    if (a.nVolume > 0)
        alvo = valor;
    CorrecaoVLTech::registrar(QString::fromUtf8(regra), a.st_full);
}

void passada(TAbastecimento& a)
{
    using CorrecaoVLTech::registrar;
    if (!(a.nVolume > 0)) {
        // The volume comes from the totalizers first and from the amount and price only after
        // that: EI 1000.00 and EF 1012.3456 give 12.3456.
        if (a.nEF > 0 && a.nEI > 0 && a.nEF > a.nEI) {
            a.nVolume = TruncarDecimais(4, a.nEF - a.nEI);
            registrar(QStringLiteral("Corrigir Volume PE - String:"), a.st_full);
        } else if (a.nValor > 0 && a.nPPU > 0) {
            a.nVolume = TruncarDecimais(4, a.nValor / a.nPPU);
            registrar(QStringLiteral("Corrigir Volume PV - String:"), a.st_full);
        }
    }
    if (!(a.nValor > 0) && a.nVolume > 0 && a.nPPU > 0) {
        // For example, 10 litres at 5.799 give 57.99, cut to two decimals rather than rounded.
        a.nValor = TruncarDecimais(2, a.nVolume * a.nPPU);
        registrar(QStringLiteral("Corrigir Valor - String:"), a.st_full);
    }
    corrigirEncerrante(a, a.nEF == a.nEI, a.nEF, a.nEI + a.nVolume, "Corrigir Encerrante Final Igual Inicial - String:");
    corrigirEncerrante(a, a.nEI > a.nEF, a.nEF, a.nEI + a.nVolume, "Corrigir Encerrante Final Menor que Inicial - String:");
    corrigirEncerrante(a, a.nEF == 0, a.nEF, a.nEI + a.nVolume, "Corrigir Encerrante Final 0 - String:");
    corrigirEncerrante(a, a.nEI == 0, a.nEI, a.nEF - a.nVolume, "Corrigir Encerrante Inicial 0 - String:");
    // The validity is forced to "0" only when volume, amount and both totalizers are consistent.
    if (CorrecaoVLTech::validade(a) != 0 && a.nVolume > 0 && a.nValor > 0 && a.nEI < a.nEF && a.nEF > 0 && a.nEI > 0) {
        a.AbastValido = QStringLiteral("0");
        registrar(QStringLiteral("Corrigir Validade do Abastecimento - String:"), a.st_full);
    }
}

}

void CorrecaoVLTech::registrar(const QString& regra, const QString& st_full)
{
    LogAutomacao::adicionar(QStringLiteral(" - ") + regra + st_full);
}

int CorrecaoVLTech::validade(const TAbastecimento& a)
{
    int v = -1;
    return Regional::tentarLerInteiro(a.AbastValido, v) ? v : -1;
}

bool CorrecaoVLTech::encerranteRefeito(const TAbastecimento& a)
{
    // The text twins keep what was received; a text that is no number above 0 reads 0.
    const auto lido = [](const QString& texto) {
        double v = 0;
        return Regional::tentarLerNumero(texto, v) && v > 0 ? v : 0.0;
    };
    const double ei = lido(a.EI);
    const double ef = lido(a.EF);
    // These are the same four conditions as rules C to F, tested on the received text instead of
    // the repaired numbers.
    return ef == ei || ei > ef || ef == 0 || ei == 0;
}

bool CorrecaoVLTech::corrigir(TAbastecimento& a)
{
    for (int p = 0; p < Passadas; ++p)
        passada(a);
    // True only when the fueling is still not valid and still has no amount.
    if (validade(a) == 0 || a.nValor > 0)
        return false;
    registrar(QStringLiteral("Abastecimento Inválido Será Apagado - String:"), a.st_full);
    return true;
}
