#pragma once
// The open connections of a guarded server, in accept order, each with a deadline on
// one clock (its 'prazo_'), and one sweep timer set for the nearest deadline, never
// sooner than 10 ms from now, and idle while no connection is open. An answer only
// moves a deadline later, so a sweep that comes early finds nothing and sets the next.
// A connection keeps its place ('posicao_', 'naLista_') and befriends this class.
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <list>

template <class Conexao>
class PrazosConexoes {
public:
    // 'varrer' of 'dono' runs when a deadline may have passed.
    template <class Dono>
    PrazosConexoes(Dono* dono, void (Dono::*varrer)())
    {
        relogio_.start();
        varredura_.setSingleShot(true);
        QObject::connect(&varredura_, &QTimer::timeout, dono, varrer);
    }
    // The connections outlive the list: they must not reach for it when they close.
    ~PrazosConexoes()
    {
        for (Conexao* c : abertas_)
            c->naLista_ = false;
    }
    PrazosConexoes(const PrazosConexoes&) = delete;
    PrazosConexoes& operator=(const PrazosConexoes&) = delete;

    qint64 agora() const { return relogio_.elapsed(); }
    const std::list<Conexao*>& abertas() const { return abertas_; }

    // A new connection, with 'prazoMs' from now.
    void incluir(Conexao* c, qint64 prazoMs)
    {
        c->posicao_ = abertas_.insert(abertas_.end(), c);
        c->naLista_ = true;
        c->prazo_ = agora() + prazoMs;
        if (!varredura_.isActive())   // no deadline is later than a new one
            armar();
    }
    void esquecer(Conexao* c)
    {
        if (!c->naLista_)
            return;
        abertas_.erase(c->posicao_);
        c->naLista_ = false;
        if (abertas_.empty())
            varredura_.stop();   // nothing to sweep
    }
    void armar()
    {
        if (abertas_.empty())
            return varredura_.stop();
        qint64 proximo = std::numeric_limits<qint64>::max();
        for (const Conexao* c : abertas_)
            proximo = std::min(proximo, c->prazo_);
        varredura_.start(int(qBound<qint64>(MinimoMs, proximo - agora(), std::numeric_limits<int>::max())));
    }
    // Each connection whose deadline passed, in accept order, to 'vencida(c, agora)',
    // which may close it (taking it off the list); then the next sweep is set.
    template <class F>
    void varrer(F vencida)
    {
        const qint64 t = agora();
        for (auto it = abertas_.begin(); it != abertas_.end();) {
            Conexao* c = *it++;   // a close takes c off the list
            if (t >= c->prazo_)
                vencida(c, t);
        }
        armar();
    }

private:
    static constexpr qint64 MinimoMs = 10;
    QElapsedTimer relogio_;
    QTimer varredura_;
    std::list<Conexao*> abertas_;
};
