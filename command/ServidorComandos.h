#pragma once
#include "command/FilaComandos.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

class Tdm;

// Settings of the command port, ConfigGeral.ini section "POSTO", read at each activation.
struct LimitesComandos {
    int maximoConexoes = 100;      // MAXIMO_CONEXOES_COMANDO: open connections at once
    int tempoLinhaSegundos = 30;   // TEMPO_LINHA_COMANDO: to send a complete line
    double precoMaximo = 99.999;   // PRECO_MAXIMO: highest unit price a command may set
    int tempoVidaSegundos = 60;    // TEMPO_VIDA_COMANDO: from a command's arrival until a cycle takes it
    int concentrador = 0;          // CONCENTRADOR: the vendor index, for what it can carry out

    static LimitesComandos ler();
};

// The command server IdTCPServer1: one command line per TCP connection, answered once
// the poll cycle's adapter has executed it through the queue cdsEncerrante.
// All connections are served without blocking on one thread of the server's own; only
// a complete price command line gets a worker, for its nozzle lookup. Commands reach
// the queue one at a time, in the order their lines were complete. A command the
// configured concentrator cannot carry out, or a price it would not get as a price, is
// refused at once; one no cycle has taken within its lifetime (counted from its line's
// arrival) is withdrawn. A command a cycle took always gets its real result: to its
// client, or to LogAutomacao.txt when the client has gone.
class ServidorComandos : public QObject {
    Q_OBJECT
public:
    ServidorComandos(Tdm& dm, FilaComandos& fila, QObject* parent = nullptr);
    ~ServidorComandos() override;

    // ativar and desativar belong to one thread (the main thread in the program).
    // Listens on the given IPv4 address only. An active server is left as it is, so a
    // repeated start never binds twice. Raises Erro when the address cannot be bound.
    void ativar(const QHostAddress& endereco = QHostAddress(QStringLiteral("127.0.0.1")),
                quint16 porta = 5088);
    // Stops listening, closes the open connections without a reply, empties the queue
    // and waits at most 20000 ms for the nozzle lookups under way.
    void desativar();
    bool ativo() const;
    quint16 porta() const;  // the bound port while active (useful after binding port 0)

    static constexpr int tamanhoMaximoLinha = 16384;
    static constexpr int esperaDesativacaoMs = 20000;

private:
    class Central;

    Tdm& dm_;
    FilaComandos& fila_;
    std::unique_ptr<Central> central_;
};
