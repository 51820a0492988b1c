#pragma once
#include "command/FilaComandos.h"

#include <QByteArray>
#include <QTcpSocket>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A client of the command port: sends the bytes and collects everything the server
// writes until it closes the connection. 'fechou' tells whether the server closed it.
struct Resposta {
    bool conectou = false;
    bool fechou = false;
    QByteArray dados;
};

inline Resposta enviarLinha(quint16 porta, const QByteArray& bytes, int esperaMs = 30000)
{
    Resposta r;
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), porta);
    r.conectou = s.waitForConnected(esperaMs);
    if (!r.conectou)
        return r;
    s.write(bytes);
    s.waitForBytesWritten(esperaMs);
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(esperaMs))
        r.dados += s.readAll();
    r.dados += s.readAll();
    r.fechou = s.state() != QAbstractSocket::ConnectedState;
    return r;
}

// Plays the adapter on its own thread: takes each pending command, keeps a copy and
// marks it processed with what 'responder' writes into it.
class ConsumidorTeste {
public:
    explicit ConsumidorTeste(FilaComandos& fila, std::function<void(RegistroComando&)> responder)
        : fila_(fila), responder_(std::move(responder)), thread_([this] { rodar(); })
    {
    }
    ~ConsumidorTeste()
    {
        fim_ = true;
        thread_.join();
    }
    std::vector<RegistroComando> recebidos() const
    {
        std::lock_guard lk(trava_);
        return recebidos_;
    }

private:
    void rodar()
    {
        while (!fim_) {
            if (const auto r = fila_.pendente()) {
                {
                    std::lock_guard lk(trava_);
                    recebidos_.push_back(*r);
                }
                fila_.concluir(responder_);
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
    }

    FilaComandos& fila_;
    std::function<void(RegistroComando&)> responder_;
    mutable std::mutex trava_;
    std::vector<RegistroComando> recebidos_;
    std::atomic<bool> fim_ = false;
    std::thread thread_;
};
