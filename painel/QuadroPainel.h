#pragma once
#include "painel/EstadoPainel.h"

#include <QDateTime>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

// Where the poll cycle publishes the state and the page's thread takes it: a pointer
// swap under a lock held for nothing longer.
class QuadroPainel {
public:
    void publicar(EstadoPainel estado)
    {
        auto novo = std::make_shared<const EstadoPainel>(std::move(estado));
        std::lock_guard lk(trava_);
        atual_ = std::move(novo);
        ++publicacoes_;
        if (avisar_)
            avisar_();
    }
    // 'avisar' runs, on the publishing thread and under the lock, after each publication:
    // it should only post to its own thread. Empty: nobody is told.
    void aoPublicar(std::function<void()> avisar) const
    {
        std::lock_guard lk(trava_);
        avisar_ = std::move(avisar);
    }
    // How many states were published: a reader looks again only when it moved.
    quint64 publicacoes() const { return publicacoes_; }
    std::shared_ptr<const EstadoPainel> atual() const
    {
        std::lock_guard lk(trava_);
        return atual_ ? atual_ : std::make_shared<const EstadoPainel>();
    }

    // Someone asked for the page (its state or figures) now; any thread. While nobody
    // has for a while, the state is not gathered at all.
    void pedido() const { ultimoPedido_ = QDateTime::currentMSecsSinceEpoch(); }
    bool pedidoDesde(qint64 ms) const { return QDateTime::currentMSecsSinceEpoch() - ultimoPedido_ < ms; }

private:
    mutable std::atomic<qint64> ultimoPedido_ = std::numeric_limits<qint64>::min() / 2;
    mutable std::mutex trava_;
    std::shared_ptr<const EstadoPainel> atual_;
    std::atomic<quint64> publicacoes_ = 0;
    mutable std::function<void()> avisar_;
};
