#pragma once
#include <QObject>

class QSocketNotifier;

// Turns SIGINT/SIGTERM (Windows: console close and Ctrl+C) into the signal pedido()
// on the main thread, so the program can stop the service and close in order.
class EncerramentoPorSinal : public QObject {
    Q_OBJECT
public:
    explicit EncerramentoPorSinal(QObject* parent = nullptr);
    ~EncerramentoPorSinal() override;

signals:
    void pedido();

private:
    QSocketNotifier* notificador_ = nullptr;
};
