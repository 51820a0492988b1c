/*
 * Implements the single-slot command queue. postar replaces the slot under a fresh identity, and
 * pendente hands a copy to an adapter cycle and marks it taken. concluir writes the result back
 * and calls the observers; tomarResultado or retirar then clear the slot. trava_ guards the record
 * and counters, while travaAviso_ guards the callbacks, which run after trava_ is released.
 * Identities from ultima_ tie each result to its posting, so a result whose posting was replaced
 * or emptied gets only a log line, provided it was the record the last cycle took.
 */
#include "command/FilaComandos.h"

#include "base/LogAutomacao.h"
#include "base/Regional.h"

namespace {
void cortar(RegistroComando& r)
{
    // Applied both when posting and after an adapter's edit, so a RETORNO of 600 characters is
    // kept as its first 500.
    r.BICO.truncate(10);
    r.PROCESSADO.truncate(1);
    r.COMANDO.truncate(10);
    r.RETORNO.truncate(500);
    r.TABELA_PRECO.truncate(10);
    r.NRBICO.truncate(10);
}
}

std::optional<RegistroComando> FilaComandos::pendente(const std::function<bool(const QString& COMANDO)>& executa)
{
    std::lock_guard lk(trava_);
    // A record the filter refuses stays untaken, so retirar can still withdraw it.
    if (!registro_ || !registro_->PROCESSADO.isEmpty() || (executa && !executa(registro_->COMANDO)))
        return std::nullopt;
    // From here on retirar refuses this posting. emCiclo_ lets concluir recognise this cycle's
    // result even after the slot has changed.
    tomado_ = true;
    emCiclo_ = registro_->identidade;
    return registro_;
}

void FilaComandos::concluir(const RegistroComando& lido, const std::function<void(RegistroComando&)>& editar)
{
    RegistroComando concluido;
    {
        std::unique_lock lk(trava_);
        // emCiclo_ is cleared only for the record the last pendente handed out; 0 means no cycle
        // holds one.
        const bool taken = emCiclo_ != 0 && emCiclo_ == lido.identidade;
        if (taken)
            emCiclo_ = 0;
        if (!registro_ || registro_->identidade != lido.identidade || !registro_->PROCESSADO.isEmpty()) {
            // The server dropped it after the cycle took it: nobody waits for this result.
            if (taken) {
                concluido = lido;
                editar(concluido);
                // The lock is released before the log write, so the file I/O never blocks the
                // queue.
                lk.unlock();
                registrarSemCliente(concluido, QStringLiteral("o serviço de comandos foi parado"));
            }
            return;
        }
        // The edit is applied before the cut and the "P" mark, so observers and tomarResultado
        // only ever see trimmed, processed text.
        editar(*registro_);
        registro_->PROCESSADO = QStringLiteral("P");
        cortar(*registro_);
        concluido = *registro_;
    }
    // trava_ is already released here, so a callback may call registro or tomarResultado without
    // deadlocking. Holding travaAviso_ makes aoConcluir({}) wait for a notice that is running.
    std::lock_guard lk(travaAviso_);
    if (observador_)
        observador_(concluido);
    if (aviso_)
        aviso_();
}

quint64 FilaComandos::postar(RegistroComando registro)
{
    // The record is forced to pending whatever the caller passed.
    registro.PROCESSADO.clear();
    cortar(registro);
    std::lock_guard lk(trava_);
    // Identities start at 1, so 0 can mean none in emCiclo_. The previous record is replaced
    // without any log line.
    registro.identidade = ++ultima_;
    registro.postado = QDateTime::currentDateTime();
    registro_ = std::move(registro);
    tomado_ = false;
    return ultima_;
}

std::optional<RegistroComando> FilaComandos::tomarResultado(quint64 identidade)
{
    std::lock_guard lk(trava_);
    if (!registro_ || registro_->identidade != identidade || registro_->PROCESSADO.isEmpty())
        return std::nullopt;
    // A moved-from optional is still engaged, hence the explicit reset.
    std::optional<RegistroComando> r = std::move(registro_);
    registro_.reset();
    return r;
}

bool FilaComandos::retirar(quint64 identidade)
{
    std::lock_guard lk(trava_);
    // A taken or processed posting stays, because its outcome at the concentrator is only known
    // from the result.
    if (!registro_ || registro_->identidade != identidade || tomado_ || !registro_->PROCESSADO.isEmpty())
        return false;
    registro_.reset();
    ++retirados_;
    return true;
}

quint64 FilaComandos::retirados() const
{
    std::lock_guard lk(trava_);
    return retirados_;
}

void FilaComandos::aoConcluir(std::function<void()> aviso)
{
    std::lock_guard lk(travaAviso_);
    aviso_ = std::move(aviso);
}

void FilaComandos::observarConclusao(std::function<void(const RegistroComando&)> observador)
{
    std::lock_guard lk(travaAviso_);
    observador_ = std::move(observador);
}

void FilaComandos::registrarSemCliente(const RegistroComando& r, const QString& motivo)
{
    // The log names the station nozzle when known, and otherwise the concentrator's.
    const QString bico = r.NRBICO.isEmpty() ? r.BICO : r.NRBICO;
    QString estado;
    if (r.COMANDO == QLatin1String("E")) {
        estado = QStringLiteral("encerrante %1").arg(Regional::numeroGeral(r.ENCERRANTE));
        if (!r.RETORNO.isEmpty())
            estado += QStringLiteral(". Resultado: %1").arg(r.RETORNO);
    } else {
        const QString preco = Regional::numeroGeral(r.PRECO);
        // Commands 1 and 2 only report that the price was sent. For P, aceito picks between
        // accepted and refused.
        if (r.COMANDO != QLatin1String("P"))
            estado = QStringLiteral("preço %1 do nível %2 enviado ao bico %3 do concentrador").arg(preco, r.COMANDO, r.BICO);
        else if (r.aceito)
            estado = QStringLiteral("o concentrador ficou com o preço %1 no bico %2").arg(preco, r.BICO);
        else
            estado = QStringLiteral("o concentrador não aceitou o preço %1 no bico %2").arg(preco, r.BICO);
        estado += QStringLiteral(". Resultado: %1").arg(r.RETORNO);
    }
    LogAutomacao::adicionar(QStringLiteral(" - Comando %1 do bico %2 concluído sem cliente (%3): %4")
                                .arg(r.COMANDO, bico, motivo, estado));
}

std::optional<RegistroComando> FilaComandos::registro() const
{
    std::lock_guard lk(trava_);
    return registro_;
}

void FilaComandos::esvaziar()
{
    std::lock_guard lk(trava_);
    registro_.reset();
}
