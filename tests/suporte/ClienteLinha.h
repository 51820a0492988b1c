#pragma once
#include "command/FilaComandos.h"

#include <QByteArray>
#include <QFile>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Plain sockets for what Qt's cannot do: close only the sending side, or reset.
// A connected blocking socket to the command port, or -1.
inline int conectarNativo(quint16 porta)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return s;
    if (s >= 0)
        ::close(s);
    return -1;
}

// Everything the server writes until it closes; 'fechou' false when it still had not
// closed after 'esperaMs'.
inline Resposta lerAteFechar(int s, int esperaMs = 30000)
{
    Resposta r;
    r.conectou = true;
    char bloco[4096];
    for (;;) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, esperaMs) <= 0)
            return r;
        const ssize_t n = recv(s, bloco, sizeof bloco, 0);
        if (n <= 0) {
            r.fechou = true;
            return r;
        }
        r.dados.append(bloco, n);
    }
}

// Sends the bytes and closes the sending side at once, as `nc -N` does.
inline Resposta enviarMeiaConexao(quint16 porta, const QByteArray& bytes)
{
    const int s = conectarNativo(porta);
    if (s < 0)
        return {};
    ::send(s, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    ::shutdown(s, SHUT_WR);
    const Resposta r = lerAteFechar(s);
    ::close(s);
    return r;
}

// Closes with a reset instead of an orderly close.
inline void resetar(int s)
{
    const linger l{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(s);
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
                fila_.concluir(*r, responder_);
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

// How many threads the process has now (Linux); -1 when it cannot be read.
inline int threadsDoProcesso(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("Threads:"))
            return l.mid(8).trimmed().toInt();
    return -1;
}
