#pragma once
#include "painel/EstadoPainel.h"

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
    }
    std::shared_ptr<const EstadoPainel> atual() const
    {
        std::lock_guard lk(trava_);
        return atual_ ? atual_ : std::make_shared<const EstadoPainel>();
    }

private:
    mutable std::mutex trava_;
    std::shared_ptr<const EstadoPainel> atual_;
};
