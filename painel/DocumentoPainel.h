#pragma once
// The status page's documents, made on the page's thread from a published state, the
// call trace and the tail of LogAutomacao.txt.
#include "painel/EstadoPainel.h"
#include "base/RastroChamadas.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

namespace DocumentoPainel {

constexpr int LinhasLog = 300;   // of LogAutomacao.txt, newest first

// The class a BICOSAP word gets on the grid: "livre", "abastecendo", "espera",
// "bloqueado", "falha" or "desconhecido".
QString classeStatus(const QString& palavra);
// The page's word for a BICOSAP word ("ABASTEC" is "Abastecendo"); an unknown word as it is.
QString palavraStatus(const QString& palavra);

// The last 'maximo' lines of a log file, newest first.
QStringList ultimasLinhas(const QString& arquivo, int maximo);

// The document's parts besides the log and the call trace. A page that follows the
// state is sent a part again only when it changed.
enum class Parte { Servico, Bicos, Abastecimentos, Pendentes, Quarentena, Comandos, Falhas, Hoje, Lacunas, Fechamentos, Partes };
const char* nome(Parte p);   // its key in the document
bool mudou(Parte p, const EstadoPainel& antes, const EstadoPainel& agora);
QJsonValue parte(Parte p, const EstadoPainel& e);
QJsonArray chamadas(const QList<RastroChamadas::Chamada>& chamadas);
// One element of the "bicos" part, and the gaps of each position's nozzles.
QJsonObject posicao(const EstadoPainel::Posicao& p, int lacunas);
QList<int> lacunasPorPosicao(const EstadoPainel& e);

// The whole state as JSON at once, without the moment it is sent ("geradoEm").
QJsonObject json(const EstadoPainel& e, const QList<RastroChamadas::Chamada>& chamadas, const QStringList& log);
// The "servico" part: the service and its last cycle.
QJsonObject servico(const EstadoPainel& e);

// The figures in the Prometheus text format.
QByteArray metricas(const EstadoPainel& e);

}
