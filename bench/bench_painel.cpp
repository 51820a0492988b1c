// What one request of the status page costs its thread: the JSON of a full state
// (42 positions, 50 fuelings, a full call trace, 300 log lines) and the figures.
#include "painel/DocumentoPainel.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Every position has a single nozzle, zero-padded to three digits (7 becomes "007"). The six day
// totals are keyed "000" to "005".
EstadoPainel estadoCheio()
{
    EstadoPainel e;
    e.rodando = true;
    const QDateTime agora = QDateTime::currentDateTime();
    for (int p = 1; p <= 42; ++p)
        e.posicoes << EstadoPainel::Posicao{p, QStringLiteral("Livre"), {QStringLiteral("%1").arg(p, 3, 10, QLatin1Char('0'))},
                                            QStringLiteral("GASOLINA COMUM")};
    for (int i = 0; i < 50; ++i)
        e.abastecimentos << EstadoPainel::Abastecimento{i, QStringLiteral("001"), 30.5, 180.2, 5.899, agora, i};
    for (int b = 0; b < 6; ++b)
        e.hoje[QStringLiteral("00%1").arg(b)] = EstadoPainel::BicoHoje{10, 300, 1800, {}};
    return e;
}

// n identical trace entries, each stamped with the current time in milliseconds.
QList<RastroChamadas::Chamada> rastroCheio(int n)
{
    QList<RastroChamadas::Chamada> r;
    for (int i = 0; i < n; ++i)
        r << RastroChamadas::Chamada{QDateTime::currentMSecsSinceEpoch(), QStringLiteral("LeStatus"), QString(),
                                     QStringLiteral("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"),
                                     120};
    return r;
}

}  // namespace

static void estadoJson(benchmark::State& s)
{
    const EstadoPainel e = estadoCheio();
    const QList<RastroChamadas::Chamada> r = rastroCheio(int(s.range(0)));
    // s.range(1) copies of the same line, standing in for the log tail the page shows.
    const QStringList log(int(s.range(1)), QStringLiteral("17/12/2026 05:29:25 - Erro de Conexão ao Servidor: Falha na comunicação"));
    for (auto _ : s)
        benchmark::DoNotOptimize(QJsonDocument(DocumentoPainel::json(e, r, log)).toJson(QJsonDocument::Compact));
}
// Arguments: calls in the trace, log lines.
BENCHMARK(estadoJson)->Args({0, 0})->Args({RastroChamadas::Capacidade, 0})->Args({0, 300})
    ->Args({RastroChamadas::Capacidade, 300})->Unit(benchmark::kMicrosecond);

// Reads the last 300 lines of a 100,000-line file, so the cost of finding a tail in a large log is
// measured apart from the JSON.
static void caudaDoLog(benchmark::State& s)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("LogAutomacao.txt"));
    QFile f(arquivo);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < 100000; ++i)
        f.write("17/12/2026 05:29:25 - Erro de Conexão ao Servidor: Falha na comunicação\r\n");
    f.close();
    // The file is written and closed once, outside the loop, so only the tail read is timed.
    for (auto _ : s)
        benchmark::DoNotOptimize(DocumentoPainel::ultimasLinhas(arquivo, 300));
}
BENCHMARK(caudaDoLog)->Unit(benchmark::kMicrosecond);

static void metricas(benchmark::State& s)
{
    // The same full state as estadoJson, so the figures cost can be compared with the JSON cost.
    const EstadoPainel e = estadoCheio();
    for (auto _ : s)
        benchmark::DoNotOptimize(DocumentoPainel::metricas(e));
}
BENCHMARK(metricas)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
