#pragma once
#include "base/LimiteRequisicao.h"
#include "base/PrazosConexoes.h"

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <list>

class GuardaConexoes;

// One client connection of brimo-rest. It watches what arrives before the HTTP library
// reads it, and answers the few refusals the library would only meet with silence.
class ConexaoGuardada : public QTcpSocket {
    Q_OBJECT
public:
    explicit ConexaoGuardada(GuardaConexoes& guarda);
    ~ConexaoGuardada() override;

    // Closes at once, without an answer.
    void fechar();
    // Answers 'status' with {"erro": texto} itself, reads and drops whatever else comes,
    // and closes shortly after, so the answer is read before the close.
    void recusar(int status, const QString& texto);
    // The request is complete and in the server's hands: it is no longer closed to make
    // room, and a request sent before this one is answered closes it (no pipelining).
    void emResposta();
    bool respondendo() const { return respondendo_; }
    // The answer was written: the connection waits for its next request, with a new
    // deadline and size bounds.
    void respondida();

    // The library closes a connection whose request it cannot parse without a word; such a
    // client gets a 400 here instead.
    void disconnectFromHost() override;

protected:
    qint64 writeData(const char* dados, qint64 tamanho) override;

private:
    friend class GuardaConexoes;
    friend class PrazosConexoes<ConexaoGuardada>;
    void antesDaBiblioteca();
    void depoisDaBiblioteca();

    GuardaConexoes& guarda_;
    std::list<ConexaoGuardada*>::iterator posicao_;
    bool naLista_ = false;
    qint64 prazo_ = 0;           // on the guard's clock
    bool chegando_ = true;       // a request is arriving, or awaited
    bool respondendo_ = false;   // a request is being answered
    bool recusada_ = false;
    bool escreveu_ = false;
    bool naBiblioteca_ = false;  // inside the library's readyRead handler
    bool fechando_ = false;
    qint64 naoLidos_ = 0;        // left unread by the library after its last pass
    LimiteRequisicao limite_;    // of the request arriving
};

// The listening socket of brimo-rest, handed to QAbstractHttpServer::bind. Qt HTTP Server
// 6.4 has no limit of its own on connections, time or request size; this keeps them
// around it:
// - at most 'maximoConexoes' are open: at the cap the oldest whose request is still
//   arriving (or that waits for its next one) is closed to make room;
// - each connection has 'prazoMs' from its accept, or from its last answer, to be
//   answered: a kept connection that stays quiet that long is closed;
// - a request header is refused past 'cabecalho' bytes, a request past
//   'cabecalho' + 'corpo' bytes, before the library has buffered it.
// Deadlines are checked by one sweep timer, not a timer per connection, set for the
// nearest deadline and idle while no connection is open, and accepts are
// cut into short runs so a flood of connections never keeps the event loop from the
// requests already open.
class GuardaConexoes : public QTcpServer {
    Q_OBJECT
public:
    struct Limites {
        int maximoConexoes = 256;
        qint64 cabecalho = 16 << 10;
        qint64 corpo = 1 << 20;
        int prazoMs = 30000;
    };
    explicit GuardaConexoes(const Limites& limites, QObject* parent = nullptr);

    const Limites& limites() const { return limites_; }

protected:
    void incomingConnection(qintptr descritor) override;

private:
    friend class ConexaoGuardada;
    qint64 agora() const { return abertas_.agora(); }
    bool abrirEspaco();
    void esquecer(ConexaoGuardada* c) { abertas_.esquecer(c); }
    void varrer();
    void armar() { abertas_.armar(); }
    void novaPassada();

    Limites limites_;
    int aceitosNaPassada_ = 0;  // since the event loop last ran
    int pendentesPadrao_ = 0;
    PrazosConexoes<ConexaoGuardada> abertas_;  // accept order: the first has waited longest
};
