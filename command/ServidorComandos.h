#pragma once
#include "command/FilaComandos.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class Tdm;

// The command server IdTCPServer1: one command line per TCP connection, answered once
// the poll cycle's adapter has executed it through the queue cdsEncerrante.
// Each connection is served on a thread of its own with a blocking socket.
class ServidorComandos : public QObject {
    Q_OBJECT
public:
    explicit ServidorComandos(Tdm& dm, QObject* parent = nullptr);
    ~ServidorComandos() override;

    // ativar and desativar belong to one thread (the main thread in the program).
    // Listens on the given IPv4 address only. An active server is left as it is, so a
    // repeated start never binds twice. Raises Erro when the address cannot be bound.
    void ativar(const QHostAddress& endereco = QHostAddress(QStringLiteral("127.0.0.1")),
                quint16 porta = 5088);
    // Stops listening, ends the open connections without a reply and waits at most
    // 20000 ms for their handlers.
    void desativar();
    bool ativo() const;
    quint16 porta() const;  // the bound port while active (useful after binding port 0)

    static constexpr int tamanhoMaximoLinha = 16384;
    static constexpr int esperaDesativacaoMs = 20000;

private:
    struct Ativacao;

    static void atender(Tdm& dm, Ativacao& a, qintptr descritor);
    // The queue record for a command line, or nothing when the line holds no command.
    // Raises on a field that does not convert or a failed nozzle lookup.
    static std::optional<RegistroComando> montarComando(Tdm& dm, const QStringList& campos);
    // Posts the command and waits for its result; nothing when the server stops first.
    static std::optional<QString> executar(Tdm& dm, const Ativacao& a, const RegistroComando& comando);

    Tdm& dm_;
    std::shared_ptr<Ativacao> ativacao_;
};
