#include "adapters/CicloAdaptador.h"

#include "adapters/LeituraNaTela.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "station/Abastecimento.h"
#include "station/ContinuidadeEncerrante.h"

CicloAdaptador::CicloAdaptador(AmbienteAdaptador ambiente, Escrituracao escriturarPreco, const QString& fornecedor,
                               CapturaAbastecimento::Conversor conversor)
    : amb_(ambiente),
      captura_(fornecedor, ambiente.dm, ambiente.memo1, std::move(conversor)),
      escriturarPreco_(std::move(escriturarPreco))
{
}

void CicloAdaptador::conectar()
{
    try {
        abrirLink();
    } catch (const std::exception& x) {
        mostrarErroConexao(amb_.memo1, x);
    }
}

void CicloAdaptador::ajustarCalendario()
{
    const bool ajustado = acertarRelogio();
    amb_.memo1.adicionarComHora(QStringLiteral("- Calendário ") + nomeCalendario()
                                + (ajustado ? QStringLiteral(" Ajustado") : QStringLiteral(" Não Ajustado")));
}

void CicloAdaptador::processar()
{
    const PerfilAdaptador p = perfil();
    // What earlier cycles read but could not store goes first, before anything new is read.
    const bool ler = guardarLidos();
    CapturaAbastecimento::Desfecho pendentes = captura_.gravarPendentes(p);
    QString status = StatusLeitura::SemAbastecimento;
    bool seguir = ler;
    const auto falhou = [&](const std::exception& x) {
        status = mensagemDe(x);
        erroDeLeitura(status);
        seguir = false;
    };
    // The command step runs under the reading guard: a failing price bookkeeping fails
    // the reading of its cycle, and the fueling waits for the next one.
    try {
        executarComandoPendente(amb_.fila, *this, escriturarPreco_, [this](const QString& bico, double encerrante) {
            // Litres sold and not yet captured, or missing: against the nozzle's last row.
            try {
                ContinuidadeEncerrante::doPosto().verificarLeitura(amb_.dm, bico, encerrante);
            } catch (const std::exception& e) {
                LogAutomacao::adicionar(
                    QStringLiteral("-Leitura de encerrante do bico %1 não comparada: %2").arg(bico, mensagemDe(e)));
            }
        });
    } catch (const std::exception& x) {
        falhou(x);
    }
    for (int i = 0; seguir && i < LeiturasPorCiclo; ++i) {
        bool lido = false;
        try {
            lido = lerAbastecimento();
            enlace_ = {true, true, {}};
        } catch (const std::exception& x) {
            falhou(x);
            enlace_ = {true, false, status};
            break;
        }
        if (!lido)
            break;
        status.clear();
        // Outside the guard: the storing reports its own failures.
        pendentes = gravarLido(pendentes);
        if (pendentes != CapturaAbastecimento::Desfecho::Quarentena)
            break;
    }
    if (status.isEmpty() || status == StatusLeitura::SemAbastecimento)
        leituraNormal();
    registroStatus_.registrar(status);
    try {
        lerStatusBicos();
    } catch (const std::exception& x) {
        amb_.memo1.adicionarComHora(textoErroStatus() + mensagemDe(x));
        conectar();
    }
}
