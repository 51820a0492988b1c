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

std::optional<RegistroComando> FilaComandos::pendente(const std::function<bool(const QString& COMANDO)>& executa)
{
    std::lock_guard lk(trava_);
    if (!registro_ || !registro_->PROCESSADO.isEmpty() || (executa && !executa(registro_->COMANDO)))
        return std::nullopt;
    tomado_ = true;
    return registro_;
}

void FilaComandos::concluir(const RegistroComando& lido, const std::function<void(RegistroComando&)>& editar)
{
    RegistroComando concluido;
    {
        std::lock_guard lk(trava_);
        if (!registro_ || registro_->identidade != lido.identidade || !registro_->PROCESSADO.isEmpty())
            return;
        editar(*registro_);
        registro_->PROCESSADO = QStringLiteral("P");
        cortar(*registro_);
        concluido = *registro_;
    }
    std::lock_guard lk(travaAviso_);
    if (observador_)
        observador_(concluido);
    if (aviso_)
        aviso_();
}

quint64 FilaComandos::postar(RegistroComando registro)
{
    registro.PROCESSADO.clear();
    cortar(registro);
    std::lock_guard lk(trava_);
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
    std::optional<RegistroComando> r = std::move(registro_);
    registro_.reset();
    return r;
}

bool FilaComandos::retirar(quint64 identidade, bool mesmoTomado)
{
    std::lock_guard lk(trava_);
    if (!registro_ || registro_->identidade != identidade || (tomado_ && !mesmoTomado)
        || !registro_->PROCESSADO.isEmpty())
        return false;
    registro_.reset();
    return true;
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
