#pragma once
#include <QObject>

class QSocketNotifier;

// Turns SIGINT/SIGTERM (Windows: console close and Ctrl+C) into the signal pedido()
// on the main thread, so the program can stop the service and close in order.
// Created once, early at start: a signal that comes before the window exists waits
// for it instead of killing the program half-started.
class EncerramentoPorSinal : public QObject {
    Q_OBJECT
public:
    explicit EncerramentoPorSinal(QObject* parent = nullptr);
    ~EncerramentoPorSinal() override;

    // The one created at start, or none.
    static EncerramentoPorSinal* instancia();

signals:
    void pedido();

private:
    QSocketNotifier* notificador_ = nullptr;
};
