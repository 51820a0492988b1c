/*
 * Wraps the Winsock and POSIX socket calls behind one set of functions that report each outcome as
 * a Situacao instead of raising. escutar builds a listening IPv4 socket. aceitar, receber and
 * enviar each make a single non-blocking call and sort its error code through bloquearia and
 * semDescritores. That way the caller can tell a retry after the next notifier wake-up from a lost
 * socket or a process out of descriptors. Failure paths close the socket through fechar before
 * returning Invalido.
 */
#include "command/SoqueteNativo.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace SoqueteNativo {

namespace {

#ifdef Q_OS_WIN
using Nativo = SOCKET;
int ultimoErro() { return WSAGetLastError(); }
bool bloquearia(int e) { return e == WSAEWOULDBLOCK; }
bool semDescritores(int e) { return e == WSAEMFILE || e == WSAENOBUFS; }
QString textoErro(int e) { return QStringLiteral("erro %1 do Winsock").arg(e); }
bool naoBloqueante(SOCKET s)
{
    u_long sim = 1;
    return ioctlsocket(s, FIONBIO, &sim) == 0;
}
constexpr int semSinal = 0;
#else
using Nativo = int;
int ultimoErro() { return errno; }
// EINTR is grouped with would-block, so an interrupted call is retried on the next wake-up instead
// of being reported as a failure.
bool bloquearia(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }
// Resource exhaustion is kept apart from Falha, so aceitar can report a shortage rather than a
// fault of the listening socket.
bool semDescritores(int e) { return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM; }
QString textoErro(int e) { return QString::fromLocal8Bit(std::strerror(e)); }
bool naoBloqueante(int s)
{
    const int f = fcntl(s, F_GETFL);
    // Both steps must succeed. O_NONBLOCK keeps a call from stalling the thread, and FD_CLOEXEC
    // keeps the descriptor out of child processes. If either fcntl fails, the whole call fails.
    return f >= 0 && fcntl(s, F_SETFL, f | O_NONBLOCK) == 0 && fcntl(s, F_SETFD, FD_CLOEXEC) == 0;
}
// With MSG_NOSIGNAL, a send to a closed peer returns EPIPE instead of raising SIGPIPE, which ends
// the process by default.
constexpr int semSinal = MSG_NOSIGNAL;
#endif

}

Descritor escutar(const QHostAddress& endereco, quint16 porta, int fila, QString& erro)
{
#ifdef Q_OS_WIN
    WSADATA wsa;
    // Winsock must be initialised before socket() can be used.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        erro = textoErro(ultimoErro());
        return Invalido;
    }
    // No other program may bind the same port beside us.
    BOOL sim = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&sim), sizeof sim);
#else
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        erro = textoErro(ultimoErro());
        return Invalido;
    }
    // A restart right after a stop must not wait for old connections in TIME_WAIT.
    int sim = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
#endif
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    // toIPv4Address gives the address in host byte order, so it is converted with htonl, like the
    // port.
    a.sin_addr.s_addr = htonl(endereco.toIPv4Address());
    // The steps short-circuit in order, so ultimoErro is read before fechar and still holds the
    // code of the step that failed. Making the listener non-blocking means aceitar returns
    // Bloquearia when nothing is pending.
    if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(s, fila) != 0 || !naoBloqueante(s)) {
        erro = textoErro(ultimoErro());
        fechar(Descritor(s));
        return Invalido;
    }
    return Descritor(s);
}

quint16 portaLocal(Descritor d)
{
    sockaddr_in a{};
#ifdef Q_OS_WIN
    int n = sizeof a;
#else
    socklen_t n = sizeof a;
#endif
    // Returns 0 when the name cannot be read. After binding port 0, this reports the port the
    // system chose.
    if (getsockname(Nativo(d), reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return 0;
    return ntohs(a.sin_port);
}

Descritor aceitar(Descritor escuta, Situacao& s)
{
    const auto c = accept(Nativo(escuta), nullptr, nullptr);
#ifdef Q_OS_WIN
    const bool falhou = c == INVALID_SOCKET;
#else
    const bool falhou = c < 0;
#endif
    if (falhou) {
        const int e = ultimoErro();
        // For example, EAGAIN gives Bloquearia (nothing pending), EMFILE gives SemDescritores, and
        // any other code gives Falha.
        s = bloquearia(e) ? Situacao::Bloquearia : semDescritores(e) ? Situacao::SemDescritores : Situacao::Falha;
        return Invalido;
    }
    // Each accepted socket is switched to non-blocking explicitly. One that cannot be switched is
    // closed rather than returned.
    if (!naoBloqueante(c)) {
        fechar(Descritor(c));
        s = Situacao::Falha;
        return Invalido;
    }
    s = Situacao::Ok;
    return Descritor(c);
}

qsizetype receber(Descritor d, char* dados, qsizetype tamanho, Situacao& s)
{
    const auto n = recv(Nativo(d), dados, int(tamanho), 0);
    if (n > 0) {
        s = Situacao::Ok;
        return n;
    }
    // A zero return means the peer closed its sending side (Fim), which is distinct from an error;
    // replies can still be written afterwards.
    s = n == 0 ? Situacao::Fim : bloquearia(ultimoErro()) ? Situacao::Bloquearia : Situacao::Falha;
    return 0;
}

qsizetype enviar(Descritor d, const char* dados, qsizetype tamanho, Situacao& s)
{
    const auto n = send(Nativo(d), dados, int(tamanho), semSinal);
    // A short count is still Ok; the caller must send the remaining bytes later.
    if (n >= 0) {
        s = Situacao::Ok;
        return n;
    }
    s = bloquearia(ultimoErro()) ? Situacao::Bloquearia : Situacao::Falha;
    return 0;
}

void fechar(Descritor d)
{
    // Closing Invalido does nothing, so callers may close unconditionally.
    if (d == Invalido)
        return;
#ifdef Q_OS_WIN
    closesocket(SOCKET(d));
#else
    ::close(int(d));
#endif
}

}
