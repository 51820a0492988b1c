/*
 * Ties the status page to the service: start, stop and cycle signals and totalizer command
 * completions are passed to the collector, which is built over the same board the server reads.
 * Each start reads the configuration again and keeps, rebuilds or drops the server. The destructor
 * undoes every hook.
 */
#include "painel/PainelStatus.h"

#include "service/ServicoPosto.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "painel/ServidorPainel.h"
#include "station/uDM.h"

PainelStatus::PainelStatus(ServicoPosto& servico) : servico_(servico), coletor_(quadro_)
{
    // Completions arrive through an observer rather than a signal, so the destructor clears it by
    // hand, because its lambda captures 'this'.
    servico_.cdsEncerrante.observarConclusao([this](const RegistroComando& r) { coletor_.comandoConcluido(r); });
    ligacoes_ = {
        QObject::connect(&servico_, &ServicoPosto::servicoIniciado, [this] { servicoIniciado(servico_); }),
        QObject::connect(&servico_, &ServicoPosto::servicoParado, [this] { servicoParado(servico_); }),
        QObject::connect(&servico_, &ServicoPosto::cicloConcluido,
                         [this](bool executado, qint64 duracaoNs) { cicloConcluido(servico_, executado, duracaoNs); }),
    };
}

PainelStatus::~PainelStatus()
{
    for (const QMetaObject::Connection& c : ligacoes_)
        QObject::disconnect(c);
    servico_.cdsEncerrante.observarConclusao({});
}

void PainelStatus::servicoIniciado(ServicoPosto& form)
{
    coletor_.servicoIniciado(form);
    configurar(form);
}

void PainelStatus::servicoParado(ServicoPosto& form)
{
    coletor_.servicoParado(form);
}

void PainelStatus::cicloConcluido(ServicoPosto& form, bool executado, qint64 duracaoNs) noexcept
{
    try {
        coletor_.cicloConcluido(form, executado, duracaoNs);
    } catch (...) {
        // The page shows the previous state; the cycle must not feel it.
    }
}

quint16 PainelStatus::porta() const
{
    return servidor_ ? servidor_->porta() : 0;
}

void PainelStatus::configurar(ServicoPosto& form)
{
    const ConfiguracaoPainel c = ConfiguracaoPainel::ler();
    // An unchanged configuration keeps the running server. Any change drops it first, even when
    // the new one then fails to start.
    if (servidor_ && servidor_->configuracao() == c)
        return;
    servidor_.reset();
    if (c.desligado())
        return;
    QString motivo = c.impedimento();
    if (motivo.isEmpty()) {
        auto novo = std::make_unique<ServidorPainel>(quadro_, c);
        if (novo->iniciar(motivo)) {
            servidor_ = std::move(novo);
            form.logStatus.adicionarComHora(
                QStringLiteral(" - Painel de status em http://%1:%2/")
                    .arg(c.endereco.contains(QLatin1Char(':')) ? QLatin1Char('[') + c.endereco + QLatin1Char(']') : c.endereco)
                    .arg(servidor_->porta()),
                LogTela::Azul);
            return;
        }
    }
    // Reached with either the configuration's own impediment or the error iniciar filled in when
    // listening failed.
    const QString linha = QStringLiteral(" - Painel de status não iniciado: ") + motivo;
    form.logStatus.adicionarComHora(linha, LogTela::Vermelho);
    LogAutomacao::adicionar(linha);
}
