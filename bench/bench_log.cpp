// Appending one line to LogAutomacao.txt must cost the same whatever the file's size.
#include "base/LogAutomacao.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Prefills the log file with s.range(0) bytes of 64-byte lines, then times one append per
// iteration. The 1 KiB, 10 MiB and 100 MiB runs show whether the append cost grows with file size.
static void adicionarLinha(benchmark::State& s)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("LogAutomacao.txt"));
    {
        QFile f(arquivo);
        f.open(QIODevice::WriteOnly);
        const QByteArray linha = QByteArray(62, 'x') + "\r\n";
        QByteArray bloco;
        // Whole lines up to 1 MiB: 16384 lines of 64 bytes.
        while (bloco.size() < 1 << 20)
            bloco += linha;
        // The last write may be a partial block. For 1024 bytes, only the first 16 lines are
        // written.
        for (qint64 falta = s.range(0); falta > 0; falta -= bloco.size())
            f.write(bloco.constData(), std::min<qint64>(falta, bloco.size()));
    }
    for (auto _ : s)
        LogAutomacao::adicionarEm(arquivo, QStringLiteral("-Erro de teste do benchmark"));
}
BENCHMARK(adicionarLinha)->Arg(1 << 10)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
