#pragma once
#include <QHostAddress>
#include <QString>

// Plain non-blocking TCP sockets for the command port. Qt's sockets close the whole
// connection when the peer only closes its sending side, and the reply must still go
// out then; these calls keep the two directions apart.
namespace SoqueteNativo {

using Descritor = qintptr;
constexpr Descritor Invalido = -1;

enum class Situacao {
    Ok,
    Bloquearia,      // nothing to do now; wait for the notifier
    Fim,             // the peer closed its sending side
    Falha,           // reset or any other error of this socket
    SemDescritores,  // accept: the process or the system is out of descriptors
};

// A listening IPv4 socket, non-blocking. Invalido and 'erro' set when it cannot be bound.
Descritor escutar(const QHostAddress& endereco, quint16 porta, int fila, QString& erro);
quint16 portaLocal(Descritor d);
// The next connection, non-blocking; Invalido with the reason otherwise.
Descritor aceitar(Descritor escuta, Situacao& s);
// Bytes read, or 0 with the reason.
qsizetype receber(Descritor d, char* dados, qsizetype tamanho, Situacao& s);
// Bytes written, or 0 with the reason. Never raises SIGPIPE.
qsizetype enviar(Descritor d, const char* dados, qsizetype tamanho, Situacao& s);
void fechar(Descritor d);

}
