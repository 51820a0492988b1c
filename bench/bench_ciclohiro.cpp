// One poll cycle with 42 nozzles and no fueling waiting, of the Hiro adapter (a new
// client object and a status call per nozzle, one BICOSAP update each) against the
// same cycle of the Companytec adapter (one status read for all 42 positions), both
// on their stand-ins without a journal and a SQLite station database.
#include "adapters/companytec/AdaptadorCompanytec.h"
#include "adapters/hiro/AdaptadorHiro.h"
#include "base/LogTela.h"
#include "base/PastaPosto.h"
#include "command/FilaComandos.h"
#include "station/BancoPosto.h"
#include "station/uDM.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Bicos = 42;

// A station of 42 nozzles, and a stand-in scenario without fuelings or journal.
struct Posto {
    QTemporaryDir pasta;
    Tdm dm;
    EstadoPosto estado;
    FilaComandos fila;
    LogTela memo1;

    Posto()
    {
        PastaPosto::definir(pasta.path());
        criarBancoPosto(pasta.filePath(QStringLiteral("posto.db")), true);
        dm.Conexao.servidor = QStringLiteral("sqlite:posto.db");
        dm.Conexao.conectar();
        auto lk = dm.travar();
        dm.sqltemp.definirSql(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 7 UNION ALL SELECT i + 1 FROM n WHERE i < 42) "
            "INSERT INTO BICOS (NRTANQUE, NRBICO, CODIGO, NOME, NRBICO_CONCENTRADOR, POSICAO_ST_CONCENTRADOR, "
            "NRBOMBA, TABELA_PRECO, EI, MIL, ID_CONTRIBUINTE, FLAG_BLOQ, ENCERRANTE_BLOQ, ENCERRANTE_MIL) "
            "SELECT '01', printf('%03d', i), 1, 'BICO', printf('%d', i), i, '001', '', 0, 0, 1, 'N', 0, 0 FROM n"));
        dm.sqltemp.executar();

        const QString cenario = pasta.filePath(QStringLiteral("cenario.json"));
        QFile f(cenario);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cenário não gravado");
        f.write(R"({"diario": false})");
        f.close();
        qputenv("BRIMO_SIMULADOR", cenario.toUtf8());
    }
    AmbienteAdaptador ambiente() { return {estado, dm, fila, memo1}; }
};

void cicloHiro(benchmark::State& s)
{
    Posto p;
    AdaptadorHiro adaptador(p.ambiente(), {}, fabricaComunicacaoDelphi(BRIMO_BIN_DIR));
    for (auto _ : s)
        adaptador.ProcessarHiro();
    s.counters["bicos"] = Bicos;
}

void cicloCompanytec(benchmark::State& s)
{
    Posto p;
    AdaptadorCompanytec adaptador(p.ambiente(), {}, BRIMO_BIN_DIR);
    for (auto _ : s)
        adaptador.ProcessarCompanyTec();
    s.counters["bicos"] = Bicos;
}

}

BENCHMARK(cicloHiro)->Unit(benchmark::kMillisecond);
BENCHMARK(cicloCompanytec)->Unit(benchmark::kMillisecond);
