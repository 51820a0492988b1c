#pragma once
#include "painel/DocumentoPainel.h"

#include <QByteArray>

#include <array>
#include <memory>
#include <vector>

// The status document kept in parts (DocumentoPainel::Parte, the log and the call trace),
// each as compact JSON with a version that moves only when the part's JSON changed. A
// part is made again only when what it shows changed; the whole document (/estado.json)
// and the stream's events (/eventos) are put together from them. Page's thread only.
class PartesPainel {
public:
    static constexpr int Log = int(DocumentoPainel::Parte::Partes);
    static constexpr int Chamadas = Log + 1;
    static constexpr int Todas = Chamadas + 1;

    // Makes again what changed in 'estado' and in the log, and the call trace when
    // 'comChamadas' and it changed.
    void atualizar(const std::shared_ptr<const EstadoPainel>& estado, bool comChamadas);

    quint64 versao(int parte) const { return versoes_[size_t(parte)]; }   // 0: not made yet
    // '"nome":json' of a part, as it goes into an object.
    QByteArray campo(int parte) const;
    // The whole document, the call trace only 'comChamadas'.
    QByteArray documento(bool comChamadas) const;
    // '"geradoEm":"<now>"', the first field of a document or an event.
    static QByteArray carimbo();

private:
    // The nozzle grid, where a cycle mostly changes a position or two: each position is
    // made again only when it changed.
    QByteArray bicos(const EstadoPainel& e);
    void trocar(int parte, const QByteArray& json);

    struct Posicao {
        EstadoPainel::Posicao posicao;
        int lacunas = 0;
        QByteArray json;
    };

    std::shared_ptr<const EstadoPainel> estado_;
    qint64 tamanhoLog_ = -1;
    quint64 geracaoChamadas_ = 0;
    std::array<QByteArray, Todas> partes_;
    std::array<quint64, Todas> versoes_{};
    std::vector<Posicao> posicoes_;   // the grid's elements as last made
};
