#include "command/FilaComandos.h"

namespace {
void cortar(RegistroComando& r)
{
    r.BICO.truncate(10);
    r.PROCESSADO.truncate(1);
    r.COMANDO.truncate(10);
    r.RETORNO.truncate(500);
    r.TABELA_PRECO.truncate(10);
    r.NRBICO.truncate(10);
}
}

std::optional<RegistroComando> FilaComandos::pendente() const
{
    std::lock_guard lk(trava_);
    if (registro_ && registro_->PROCESSADO.isEmpty())
        return registro_;
    return std::nullopt;
}

void FilaComandos::concluir(const std::function<void(RegistroComando&)>& editar)
{
    {
        std::lock_guard lk(trava_);
        if (!registro_)
            return;
        editar(*registro_);
        registro_->PROCESSADO = QStringLiteral("P");
        cortar(*registro_);
    }
    mudou_.notify_all();
}

void FilaComandos::postar(RegistroComando registro)
{
    registro.PROCESSADO.clear();
    cortar(registro);
    std::lock_guard lk(trava_);
    registro_ = std::move(registro);
}

std::optional<RegistroComando> FilaComandos::aguardarResultado(const std::function<bool()>& continuar,
                                                               std::chrono::milliseconds passo)
{
    std::unique_lock lk(trava_);
    for (;;) {
        if (registro_ && !registro_->PROCESSADO.isEmpty()) {
            std::optional<RegistroComando> r = std::move(registro_);
            registro_.reset();
            return r;
        }
        lk.unlock();
        const bool seguir = continuar();
        lk.lock();
        if (!seguir)
            return std::nullopt;
        mudou_.wait_for(lk, passo);
    }
}

void FilaComandos::acordar()
{
    mudou_.notify_all();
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
