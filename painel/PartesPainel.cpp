/*
 * Keeps the status document as compact JSON parts, each rebuilt only when its source changed and
 * versioned only when its bytes changed. atualizar checks the published state part by part, the
 * log by file size and the call trace by generation. campo and documento then assemble objects
 * from the stored bytes.
 */
#include "painel/PartesPainel.h"

#include "base/LogAutomacao.h"
#include "base/RastroChamadas.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray compacto(const QJsonValue& v)
{
    return v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                        : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
}

}  // namespace

void PartesPainel::atualizar(const std::shared_ptr<const EstadoPainel>& estado, bool comChamadas)
{
    // Compares pointers: the same published state skips every state part. A new one is compared
    // part by part, and all parts are made when none came before.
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
    // tamanhoLog_ starts at -1, so the first call makes the log part even when the file is empty
    // or missing (size 0).
    const qint64 tamanhoLog = QFileInfo(LogAutomacao::caminho()).size();   // the log only grows
    if (tamanhoLog != tamanhoLog_) {
        tamanhoLog_ = tamanhoLog;
        trocar(Log, compacto(QJsonArray::fromStringList(
                        DocumentoPainel::ultimasLinhas(LogAutomacao::caminho(), DocumentoPainel::LinhasLog))));
    }
    const quint64 geracao = RastroChamadas::doProcesso().geracao();
    // The version test builds the trace the first time it is asked for, even while the generation
    // still equals the stored one.
    if (comChamadas && (geracao != geracaoChamadas_ || versoes_[Chamadas] == 0)) {
        geracaoChamadas_ = geracao;
        trocar(Chamadas, compacto(DocumentoPainel::chamadas(RastroChamadas::doProcesso().ultimas())));
    }
}

QByteArray PartesPainel::campo(int parte) const
{
    const QByteArray nome = parte == Log        ? QByteArray("log")
                            : parte == Chamadas ? QByteArray("chamadas")
                                                : QByteArray(DocumentoPainel::nome(DocumentoPainel::Parte(parte)));
    return '"' + nome + "\":" + partes_[size_t(parte)];
}

QByteArray PartesPainel::documento(bool comChamadas) const
{
    QByteArray d = '{' + carimbo();
    for (int p = 0; p < Todas; ++p)
        if (p != Chamadas || comChamadas)
            d += ',' + campo(p);
    return d + '}';
}

QByteArray PartesPainel::carimbo()
{
    return "\"geradoEm\":\"" + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '"';
}

QByteArray PartesPainel::bicos(const EstadoPainel& e)
{
    const QList<int> lacunas = DocumentoPainel::lacunasPorPosicao(e);
    // Growing adds entries with empty json, and the test below always rebuilds those.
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

void PartesPainel::trocar(int parte, const QByteArray& json)
{
    // Version 0 means never made, so a first JSON is stored even if it equals the empty default.
    // Later, identical bytes leave the version alone, so the streams send nothing for that part.
    if (versoes_[size_t(parte)] != 0 && partes_[size_t(parte)] == json)
        return;
    partes_[size_t(parte)] = json;
    ++versoes_[size_t(parte)];
}
