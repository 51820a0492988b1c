#include "command/PrecoProduto.h"

#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/Regional.h"
#include "station/uDM.h"

namespace {

struct BicoPreco {
    qint64 produto = 0;
    QString tabela;   // trimmed; empty = the product's own price
};

// Under the database lock.
BicoPreco buscarBico(Tdm& dm, const RegistroComando& registro)
{
    Consulta& bico = dm.sqlPrecoCelular;
    bico.fechar();
    bico.texto(QStringLiteral("NRBICO"),
               Regional::formatarNumero(QStringLiteral("000"), Regional::lerInteiro(registro.NRBICO)));
    bico.abrir();
    return {bico.campoInteiro(QStringLiteral("CODIGO")), bico.campoTexto(QStringLiteral("TABELA_PRECO")).trimmed()};
}

// Where the nozzle's price lives: its price table's row or, without one, its product's
// sale price.
struct Destino {
    QString tabela;
    QString coluna;
    QString filtro;
    QString nome;   // for the log: the table, and which price table
};

// Sets sqltemp to 'modelo' (%1 the price column, %2 the table, %3 the row filter) over
// the nozzle's price, the row's keys bound. Under the database lock.
Destino preparar(Tdm& dm, const RegistroComando& registro, const QString& modelo)
{
    const BicoPreco b = buscarBico(dm, registro);
    Destino d;
    Consulta& q = dm.sqltemp;
    q.fechar();
    if (!b.tabela.isEmpty()) {
        d = {QStringLiteral("TABELA_PRECO_PROD"), QStringLiteral("valor"),
             QStringLiteral("id_produto=:id_produto and id_tabela=:id_tabela"), QStringLiteral("TABELA_PRECO_PROD ") + b.tabela};
        q.definirSql(modelo.arg(d.coluna, d.tabela, d.filtro));
        q.inteiro(QStringLiteral("id_produto"), b.produto);
        q.texto(QStringLiteral("id_tabela"), b.tabela);
    } else {
        d = {QStringLiteral("produtos"), QStringLiteral("valor_venda"), QStringLiteral("id=:id"), QStringLiteral("produtos")};
        q.definirSql(modelo.arg(d.coluna, d.tabela, d.filtro));
        q.inteiro(QStringLiteral("id"), b.produto);
    }
    return d;
}

void atualizar(Tdm& dm, const RegistroComando& registro)
{
    auto lk = dm.travar();
    const Destino d = preparar(dm, registro, QStringLiteral("update %2 set %1=:%1 where %3"));
    dm.sqltemp.real(d.coluna, registro.PRECO);
    dm.sqltemp.executar();
}

// The price the station's table still holds for that nozzle, as text; the database
// may well refuse this read too.
QString precoMantido(Tdm& dm, const RegistroComando& registro)
{
    try {
        auto lk = dm.travar();
        const Destino d = preparar(dm, registro, QStringLiteral("select %1 as v from %2 where %3"));
        dm.sqltemp.abrir();
        return QStringLiteral("%1 (%2)").arg(Regional::numeroGeral(dm.sqltemp.campoReal(QStringLiteral("v"))), d.nome);
    } catch (const std::exception& x) {
        return QStringLiteral("desconhecido (%1)").arg(mensagemDe(x));
    }
}

} // namespace

void AtualizarPrecoProduto(Tdm& dm, const RegistroComando& registro)
{
    try {
        atualizar(dm, registro);
    } catch (const std::exception& x) {
        // The concentrator already sells at the new price: the station must learn that
        // its table says otherwise.
        LogAutomacao::adicionar(
            QStringLiteral(" - Preço do bico %1 diverge: o concentrador (bico %2) recebeu %3, a tabela de preços mantém %4."
                           " Causa: %5")
                .arg(registro.NRBICO, registro.BICO, Regional::numeroGeral(registro.PRECO), precoMantido(dm, registro),
                     mensagemDe(x)));
        throw;
    }
}
