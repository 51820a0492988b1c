#include "painel/SeguidoresPainel.h"

#include "base/LogAutomacao.h"
#include "base/RastroChamadas.h"
#include "painel/QuadroPainel.h"

#include <QFileInfo>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace {

QByteArray compacto(const QJsonValue& v)
{
    return v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                        : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
}

}  // namespace

SeguidoresPainel::SeguidoresPainel(const QuadroPainel& quadro, int prazoMs)
    : quadro_(quadro), silencioMaximoMs_(prazoMs / 2)
{
    relogio_.setInterval(int(silencioMaximoMs_ / 2));   // the comment goes before the deadline
    QObject::connect(&relogio_, &QTimer::timeout, &contexto_, [this] { enviar(); });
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
        atualizarPartes();
    QByteArray carimbo;
    for (Seguidor& s : seguidores_) {
        QByteArray evento;
        for (int p = 0; p < Todas; ++p) {
            if (s.enviadas[size_t(p)] == versoes_[size_t(p)] || (p == Chamadas && !s.chamadas))
                continue;
            s.enviadas[size_t(p)] = versoes_[size_t(p)];
            const QByteArray nome = p == Log        ? QByteArray("log")
                                    : p == Chamadas ? QByteArray("chamadas")
                                                    : QByteArray(DocumentoPainel::nome(DocumentoPainel::Parte(p)));
            evento += ",\"" + nome + "\":" + partes_[size_t(p)];
        }
        if (!evento.isEmpty()) {
            if (carimbo.isEmpty())
                carimbo = "\"geradoEm\":\"" + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '"';
            evento = "data: {" + carimbo + evento + "}\n\n";
        } else if (s.ultimoEnvio.isValid() && s.ultimoEnvio.elapsed() < silencioMaximoMs_) {
            continue;
        } else {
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

void SeguidoresPainel::atualizarPartes()
{
    const auto estado = quadro_.atual();
    if (estado != estado_) {
        for (int p = 0; p < Log; ++p) {
            const auto parte = DocumentoPainel::Parte(p);
            if (estado_ && !DocumentoPainel::mudou(parte, *estado_, *estado))
                continue;
            trocar(p, parte == DocumentoPainel::Parte::Bicos ? bicos(*estado)
                                                             : compacto(DocumentoPainel::parte(parte, *estado)));
        }
        estado_ = estado;
    }
    const qint64 tamanhoLog = QFileInfo(LogAutomacao::caminho()).size();
    if (tamanhoLog != tamanhoLog_) {
        tamanhoLog_ = tamanhoLog;
        trocar(Log, compacto(QJsonArray::fromStringList(
                        DocumentoPainel::ultimasLinhas(LogAutomacao::caminho(), DocumentoPainel::LinhasLog))));
    }
    const quint64 geracao = RastroChamadas::doProcesso().geracao();
    const bool querem = std::any_of(seguidores_.cbegin(), seguidores_.cend(), [](const Seguidor& s) { return s.chamadas; });
    if (querem && (geracao != geracaoChamadas_ || versoes_[Chamadas] == 0)) {
        geracaoChamadas_ = geracao;
        trocar(Chamadas, compacto(DocumentoPainel::chamadas(RastroChamadas::doProcesso().ultimas())));
    }
}

QByteArray SeguidoresPainel::bicos(const EstadoPainel& e)
{
    const QList<int> lacunas = DocumentoPainel::lacunasPorPosicao(e);
    posicoes_.resize(size_t(e.posicoes.size()));
    QByteArray r = "[";
    for (qsizetype i = 0; i < e.posicoes.size(); ++i) {
        Posicao& p = posicoes_[size_t(i)];
        if (p.json.isEmpty() || !(p.posicao == e.posicoes.at(i)) || p.lacunas != lacunas.at(i))
            p = {e.posicoes.at(i), lacunas.at(i), compacto(DocumentoPainel::posicao(e.posicoes.at(i), lacunas.at(i)))};
        r += (i > 0 ? "," : "") + p.json;
    }
    return r + ']';
}

void SeguidoresPainel::trocar(int parte, const QByteArray& json)
{
    if (versoes_[size_t(parte)] != 0 && partes_[size_t(parte)] == json)
        return;
    partes_[size_t(parte)] = json;
    ++versoes_[size_t(parte)];
}
