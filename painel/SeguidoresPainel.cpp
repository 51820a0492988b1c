/*
 * Runs the /eventos streams: seguir registers a socket, and enviar sends each follower only the
 * parts whose version moved since its last event. enviar is triggered by a publication, by the
 * keep-alive timer or by a new follower. The parts are refreshed once per new publication and
 * shared by all followers.
 */
#include "painel/SeguidoresPainel.h"

#include "painel/QuadroPainel.h"

#include <QHttpServerResponder>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

SeguidoresPainel::SeguidoresPainel(const QuadroPainel& quadro, PartesPainel& partes, int prazoMs)
    : quadro_(quadro), partes_(partes), silencioMaximoMs_(prazoMs / 2)
{
    // With prazoMs 30000, a stream may stay silent for 15000 ms and the timer fires every 7500 ms,
    // so the comment goes out before the deadline.
    relogio_.setInterval(int(silencioMaximoMs_ / 2));   // the comment goes before the deadline
    QObject::connect(&relogio_, &QTimer::timeout, &contexto_, [this] { enviar(); });
    // Runs under the board's lock on the publishing thread, so it only queues enviar onto
    // contexto_.
    quadro_.aoPublicar([this] { QMetaObject::invokeMethod(&contexto_, [this] { enviar(); }, Qt::QueuedConnection); });
}

SeguidoresPainel::~SeguidoresPainel()
{
    quadro_.aoPublicar({});
}

void SeguidoresPainel::seguir(QHttpServerResponder& r, bool comChamadas)
{
    r.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    r.writeHeader("Content-Type", "text/event-stream; charset=utf-8");
    r.writeHeader("Cache-Control", "no-store");
    r.writeHeader("X-Content-Type-Options", "nosniff");
    r.writeBody(QByteArray("retry: 3000\n\n"));
    Seguidor s;
    s.socket = r.socket();
    s.chamadas = comChamadas;
    seguidores_.push_back(s);
    // Forces a refresh without a new publication, as this follower may want a trace nobody asked
    // for before.
    novoSeguidor_ = true;
    relogio_.start();
    enviar();
}

void SeguidoresPainel::enviar()
{
    std::erase_if(seguidores_, [](const Seguidor& s) {
        return !s.socket || s.socket->state() != QAbstractSocket::ConnectedState;
    });
    if (seguidores_.empty()) {
        relogio_.stop();
        return;
    }
    quadro_.pedido();   // the cycle gathers the state while a page follows it
    // Between publications only a still stream's comment may be due.
    const quint64 publicacoes = quadro_.publicacoes();
    const bool novo = std::exchange(publicacoesVistas_, publicacoes) != publicacoes || novoSeguidor_;
    novoSeguidor_ = false;
    if (novo)
        partes_.atualizar(quadro_.atual(), std::any_of(seguidores_.cbegin(), seguidores_.cend(),
                                                       [](const Seguidor& s) { return s.chamadas; }));
    QByteArray carimbo;
    for (Seguidor& s : seguidores_) {
        QByteArray evento;
        for (int p = 0; p < PartesPainel::Todas; ++p) {
            const quint64 versao = partes_.versao(p);
            // A follower starts with all versions at 0, so its first event carries every part made
            // so far.
            if (s.enviadas[size_t(p)] == versao || (p == PartesPainel::Chamadas && !s.chamadas))
                continue;
            s.enviadas[size_t(p)] = versao;
            evento += ',' + partes_.campo(p);
        }
        if (!evento.isEmpty()) {
            if (carimbo.isEmpty())
                carimbo = PartesPainel::carimbo();
            evento = "data: {" + carimbo + evento + "}\n\n";
        } else if (s.ultimoEnvio.isValid() && s.ultimoEnvio.elapsed() < silencioMaximoMs_) {
            continue;
        } else {
            // A comment line: it is a write, which restarts the connection's deadline.
            evento = ":\n\n";
        }
        // A page that stopped reading is cut rather than buffered for.
        if (s.socket->bytesToWrite() > AtrasoMaximo) {
            s.socket->abort();
            continue;
        }
        s.socket->write(evento);
        s.ultimoEnvio.start();
    }
}
