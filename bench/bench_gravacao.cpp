// Fuelings stored per second into a SQLite station database that already holds
// 100,000 BICOSABAST rows, with the shipped index on (CANAL, REGISTRO) (argument 1)
// and without it (argument 0: the duplicate check then reads the whole table, as on a
// station database that lacks such an index).
#include "base/LogTela.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"
#include "station/Abastecimento.h"
#include "station/BancoPosto.h"
#include "station/uDM.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void executar(Tdm& dm, const QString& sql)
{
    auto lk = dm.travar();
    dm.sqltemp.definirSql(sql);
    dm.sqltemp.executar();
}

// 100,000 stored fuelings spread over the six demo nozzles and a year of days.
void encher(Tdm& dm)
{
    executar(dm, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
        "INSERT INTO BICOSABAST (NRBICO, TOTAL_PAGAR, ST_FULL, TOTAL_LITROS, PRECO_UNITARIO, TEMPO, CANAL, DATA, "
        "HORA, REGISTRO, ENCERRANTE, ENCERRANTEL, INTEGRIDADE, CHECKSUM, RESULTADO, ENCERRANTE_ANTERIOR, "
        "ENCERRANTEL_ANTERIOR, CARTAO, TOTAL_LITROS_AJUSTADO, CUPOM_SN, VL_CUSTO, PRECO_UNITARIO_A, "
        "DATA_CAPITURA, HORA_CAPITURA) "
        "SELECT '00' || (i % 6 + 1), 50 + i % 100, 'historico', 10, 5 + (i % 100) / 20.0, '1899-12-30 00:01:00', "
        "'0' || (i % 6 + 1), date('2023-01-01', '+' || (i % 365) || ' days') || ' 00:00:00', "
        "'1899-12-30 ' || printf('%02d:%02d:00', i % 24, i % 60), i % 1000, 1000 + i, 1000 + i, 1, 1, 1, "
        "990 + i, 990 + i, '', 10, 0, 4.5, 5, '2024-01-01 00:00:00', '1899-12-30 12:00:00' FROM n"));
}

void gravar(benchmark::State& s)
{
    QTemporaryDir pasta;
    PastaPosto::definir(pasta.path());
    criarBancoPosto(pasta.filePath(QStringLiteral("posto.db")), true);
    Tdm dm;
    dm.Conexao.servidor = QStringLiteral("sqlite:posto.db");
    dm.Conexao.conectar();
    encher(dm);
    if (s.range(0) == 0)
        executar(dm, QStringLiteral("DROP INDEX IX_BICOSABAST_CANAL_REGISTRO"));

    QPlainTextEdit caixa;
    LogTela memo1(&caixa);
    const PerfilAdaptador perfil = PerfisAdaptador::vltech({});
    AbastecimentoLido a;
    a.bico = QStringLiteral("03");
    a.valor = 100;
    a.precoUnitario = 5.999;
    a.litros = 16.669;
    a.data = QDateTime(QDate(2024, 3, 15), QTime(9, 15));
    a.hora = Regional::horaDoDia(QTime(9, 15));
    a.tempo = a.hora;
    a.encerrante = 54321.5;
    a.registro = 100000;
    for (auto _ : s) {
        ++a.registro;  // always a new fueling: the duplicate check finds nothing
        GravarAbastecimento(dm, memo1, a, perfil);
    }
    s.SetItemsProcessed(s.iterations());
}

}

BENCHMARK(gravar)->Arg(0)->Arg(1)->ArgName("indice")->Unit(benchmark::kMillisecond)->UseRealTime();
