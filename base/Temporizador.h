#pragma once
#include <QObject>
#include <QTimer>

// A timer with the station window's semantics: it may be enabled with an interval of
// 0, which means no tick fires until an interval is set again (a QTimer would fire
// continuously). Setting the interval restarts the count.
class Temporizador : public QObject {
    Q_OBJECT
public:
    explicit Temporizador(int intervalo, QObject* parent = nullptr);

    bool isActive() const { return habilitado_; }   // enabled, whatever the interval
    int interval() const { return intervalo_; }
    void setInterval(int ms);
    void start();   // enable
    void stop();    // disable
    bool contando() const { return timer_.isActive(); }  // a tick is on its way

signals:
    void timeout();

private:
    void aplicar();
    QTimer timer_;
    bool habilitado_ = false;
    int intervalo_;
};
