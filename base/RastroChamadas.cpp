/*
 * Records library calls into one process-wide ring kept under a mutex. A repeat of the newest
 * entry is folded into it, and the oldest entries are dropped beyond Capacidade. geracao lets a
 * reader tell whether anything was recorded since it last looked.
 */
#include "base/RastroChamadas.h"

RastroChamadas& RastroChamadas::doProcesso()
{
    static RastroChamadas rastro;
    return rastro;
}

void RastroChamadas::concluir(Chamada& c, const QElapsedTimer& t, QString resultado)
{
    // Nanoseconds to microseconds.
    c.duracaoUs = t.nsecsElapsed() / 1000;
    c.resultado = std::move(resultado);
    registrar(std::move(c));
}

void RastroChamadas::registrar(Chamada chamada)
{
    std::lock_guard lk(trava_);
    // The count grows for folded calls too, so a repeated read still shows as a change.
    ++geracao_;
    if (!chamadas_.empty()) {
        Chamada& ultima = chamadas_.back();
        if (ultima.nome == chamada.nome && ultima.argumentos == chamada.argumentos
            && ultima.resultado == chamada.resultado) {
            ultima.quando = chamada.quando;
            ultima.duracaoUs = chamada.duracaoUs;
            ++ultima.vezes;
            return;
        }
    }
    chamadas_.push_back(std::move(chamada));
    // The 201st distinct call pushes out the oldest one.
    while (chamadas_.size() > size_t(Capacidade))
        chamadas_.pop_front();
}

QList<RastroChamadas::Chamada> RastroChamadas::ultimas() const
{
    std::lock_guard lk(trava_);
    // A reversed copy, newest first, taken while the lock is held.
    return QList<Chamada>(chamadas_.rbegin(), chamadas_.rend());
}

quint64 RastroChamadas::geracao() const
{
    std::lock_guard lk(trava_);
    return geracao_;
}
