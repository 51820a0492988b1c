/*
 * Benchmarks ServidorComandos end to end on loopback with 1, 8 and 64 concurrent clients. It
 * reports the median and 99th-percentile round trip and the command rate. main creates the
 * QCoreApplication before Google Benchmark runs, so the Qt-based server has an application object.
 */
#include "command/ServidorComandos.h"
#include "station/uDM.h"
#include "tests/suporte/ClienteLinha.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <latch>

// Command round trips over loopback: connect, send, queue, an adapter that answers at
// once, reply. Command E needs no database. Each iteration is one command from each of
// the concurrent clients.
static void idaEVolta(benchmark::State& st)
{
    const int clientes = static_cast<int>(st.range(0));
    Tdm dm;
    FilaComandos fila;
    ServidorComandos servidor(dm, fila);
    // Port 0 lets the system choose a free port, which porta() then reads back for the clients.
    servidor.ativar(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const quint16 porta = servidor.porta();
    // The adapter completes every command with ENCERRANTE 1, so the only correct reply is "1\r\n".
    ConsumidorTeste adaptador(fila, [](RegistroComando& r) { r.ENCERRANTE = 1; });
    std::vector<double> latencias;
    std::atomic<int> erradas = 0;
    for (auto _ : st) {
        // Creating and starting the threads is left out of the timing. The clock resumes just
        // before the latch opens.
        st.PauseTiming();
        std::vector<double> ms(clientes);
        std::latch largada(1);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < clientes; ++i) {
            threads.emplace_back(QThread::create([&, i] {
                largada.wait();
                QElapsedTimer t;
                t.start();
                if (enviarLinha(porta, "|E|1|\n").dados != "1\r\n")
                    ++erradas;
                // Each client writes only its own slot, so no lock is needed.
                ms[i] = t.nsecsElapsed() / 1e6;
            }));
            threads.back()->start();
        }
        st.ResumeTiming();
        largada.count_down();
        for (auto& t : threads)
            t->wait();
        latencias.insert(latencias.end(), ms.begin(), ms.end());
    }
    if (erradas > 0)
        st.SkipWithError("resposta errada");
    std::sort(latencias.begin(), latencias.end());
    // Index floor(q·(n−1)) in the sorted list. For example, with 800 latencies, p99 reads index
    // 791.
    const auto quantil = [&latencias](double q) { return latencias[size_t(q * double(latencias.size() - 1))]; };
    st.counters["mediana_ms"] = quantil(0.5);
    st.counters["p99_ms"] = quantil(0.99);
    // kIsRate divides the total number of commands by the elapsed real time, which gives commands
    // per second over all clients.
    st.counters["comandos/s"] = benchmark::Counter(double(latencias.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(idaEVolta)->Arg(1)->Arg(8)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
