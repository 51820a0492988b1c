/*
 * Times Regional::formatarNumero with a grouped two-decimal mask, adding 0.01 per call so each
 * value differs.
 */
#include "base/Regional.h"

#include <benchmark/benchmark.h>

static void formatarValor(benchmark::State& s)
{
    double v = 1234.5678;
    for (auto _ : s)
        benchmark::DoNotOptimize(Regional::formatarNumero(QStringLiteral("###,###,##0.00"), v += 0.01));
}
BENCHMARK(formatarValor);
BENCHMARK_MAIN();
