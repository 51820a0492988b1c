/*
 * Wraps a QTimer so that enabling and the interval are kept apart. Each setter records its value,
 * and aplicar runs the QTimer only when it is enabled with a positive interval.
 */
#include "base/Temporizador.h"

Temporizador::Temporizador(int intervalo, QObject* parent) : QObject(parent), intervalo_(intervalo)
{
    connect(&timer_, &QTimer::timeout, this, &Temporizador::timeout);
}

void Temporizador::setInterval(int ms)
{
    intervalo_ = ms;
    aplicar();
}

void Temporizador::start()
{
    habilitado_ = true;
    aplicar();
}

void Temporizador::stop()
{
    habilitado_ = false;
    aplicar();
}

void Temporizador::aplicar()
{
    if (habilitado_ && intervalo_ > 0)
        timer_.start(intervalo_);
    else
        timer_.stop();
}
