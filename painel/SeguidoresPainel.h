#pragma once
#include "painel/PartesPainel.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <vector>

class QHttpServerResponder;
class QTcpSocket;
class QuadroPainel;

// Pages that follow the state (/eventos, server-sent events): one answer that never
// ends and, for each new state, one event with only the parts that changed since that
// page's last event. An open page then costs no request, header or compression per
// update. Lives on the page's thread; a publication wakes it at once.
class SeguidoresPainel {
public:
    static constexpr qint64 AtrasoMaximo = 1 << 20;   // unread bytes before a page is cut

    // 'prazoMs': the connections' deadline, which only a write extends; a still stream
    // gets a comment in half that time.
    SeguidoresPainel(const QuadroPainel& quadro, PartesPainel& partes, int prazoMs);
    ~SeguidoresPainel();
    SeguidoresPainel(const SeguidoresPainel&) = delete;
    SeguidoresPainel& operator=(const SeguidoresPainel&) = delete;

    // Answers 'r' with the stream, whole state first.
    void seguir(QHttpServerResponder& r, bool comChamadas);

private:
    struct Seguidor {
        QPointer<QTcpSocket> socket;
        bool chamadas = false;
        std::array<quint64, PartesPainel::Todas> enviadas{};   // the version of each part last sent
        QElapsedTimer ultimoEnvio;
    };

    void enviar();

    const QuadroPainel& quadro_;
    PartesPainel& partes_;
    const qint64 silencioMaximoMs_;
    QObject contexto_;   // in the page's thread: where publications are handed over
    QTimer relogio_;
    std::vector<Seguidor> seguidores_;
    quint64 publicacoesVistas_ = 0;
    bool novoSeguidor_ = false;   // it may want the call trace, made for nobody before
};
