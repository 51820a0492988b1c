#pragma once
#include "painel/DocumentoPainel.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

class QHttpServerResponder;
class QTcpSocket;
class QuadroPainel;

// Pages that follow the state (/eventos, server-sent events): one answer that never
// ends and, for each new state, one event with only the parts that changed since that
// page's last event. An open page then costs no request, header or compression per
// update, and a part is made again only when what it shows changed. Lives on the
// page's thread; a publication wakes it at once.
class SeguidoresPainel {
public:
    static constexpr qint64 AtrasoMaximo = 1 << 20;   // unread bytes before a page is cut

    // 'prazoMs': the connections' deadline, which only a write extends; a still stream
    // gets a comment in half that time.
    SeguidoresPainel(const QuadroPainel& quadro, int prazoMs);
    ~SeguidoresPainel();
    SeguidoresPainel(const SeguidoresPainel&) = delete;
    SeguidoresPainel& operator=(const SeguidoresPainel&) = delete;

    // Answers 'r' with the stream, whole state first.
    void seguir(QHttpServerResponder& r, bool comChamadas);

private:
    static constexpr int Log = int(DocumentoPainel::Parte::Partes);
    static constexpr int Chamadas = Log + 1;
    static constexpr int Todas = Chamadas + 1;

    struct Seguidor {
        QPointer<QTcpSocket> socket;
        bool chamadas = false;
        std::array<quint64, Todas> enviadas{};   // the version of each part last sent
        QElapsedTimer ultimoEnvio;
    };
    struct Posicao {
        EstadoPainel::Posicao posicao;
        int lacunas = 0;
        QByteArray json;
    };

    void enviar();
    // Makes again the parts whose contents changed, each with a new version.
    void atualizarPartes();
    // The nozzle grid, where a cycle mostly changes a position or two: each position is
    // made again only when it changed.
    QByteArray bicos(const EstadoPainel& e);
    void trocar(int parte, const QByteArray& json);

    const QuadroPainel& quadro_;
    const qint64 silencioMaximoMs_;
    QObject contexto_;   // in the page's thread: where publications are handed over
    QTimer relogio_;
    std::vector<Seguidor> seguidores_;
    std::shared_ptr<const EstadoPainel> estado_;
    qint64 tamanhoLog_ = -1;
    quint64 geracaoChamadas_ = 0;
    quint64 publicacoesVistas_ = 0;
    bool novoSeguidor_ = false;   // it may want the call trace, made for nobody before
    std::array<QByteArray, Todas> partes_;
    std::array<quint64, Todas> versoes_{};   // 0: not made yet
    std::vector<Posicao> posicoes_;           // the grid's elements as last made
};
