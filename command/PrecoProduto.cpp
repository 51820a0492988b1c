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

void atualizar(Tdm& dm, const RegistroComando& registro)
{
    auto lk = dm.travar();
    const BicoPreco b = buscarBico(dm, registro);
    Consulta& q = dm.sqltemp;
    q.fechar();
    if (!b.tabela.isEmpty()) {
        q.definirSql(QStringLiteral("update TABELA_PRECO_PROD set valor=:valor where id_produto=:id_produto"
                                    " and id_tabela=:id_tabela"));
        q.real(QStringLiteral("valor"), registro.PRECO);
        q.inteiro(QStringLiteral("id_produto"), b.produto);
        q.texto(QStringLiteral("id_tabela"), b.tabela);
    } else {
        q.definirSql(QStringLiteral("update produtos set valor_venda=:valor_venda where id=:id"));
        q.real(QStringLiteral("valor_venda"), registro.PRECO);
        q.inteiro(QStringLiteral("id"), b.produto);
    }
    q.executar();
}

// The price the station's table still holds for that nozzle, as text; the database
// may well refuse this read too.
QString precoMantido(Tdm& dm, const RegistroComando& registro)
{
    try {
        auto lk = dm.travar();
        const BicoPreco b = buscarBico(dm, registro);
        Consulta& q = dm.sqltemp;
        q.fechar();
        if (!b.tabela.isEmpty()) {
            q.definirSql(QStringLiteral("select valor as v from TABELA_PRECO_PROD where id_produto=:id_produto"
                                        " and id_tabela=:id_tabela"));
            q.inteiro(QStringLiteral("id_produto"), b.produto);
            q.texto(QStringLiteral("id_tabela"), b.tabela);
        } else {
            q.definirSql(QStringLiteral("select valor_venda as v from produtos where id=:id"));
            q.inteiro(QStringLiteral("id"), b.produto);
        }
        q.abrir();
        const QString onde = b.tabela.isEmpty() ? QStringLiteral("produtos")
                                                : QStringLiteral("TABELA_PRECO_PROD %1").arg(b.tabela);
        return QStringLiteral("%1 (%2)").arg(Regional::numeroGeral(q.campoReal(QStringLiteral("v"))), onde);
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
