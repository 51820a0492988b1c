#include "command/PrecoProduto.h"

#include "base/Regional.h"
#include "station/uDM.h"

void AtualizarPrecoProduto(Tdm& dm, const RegistroComando& registro)
{
    auto lk = dm.travar();
    Consulta& bico = dm.sqlPrecoCelular;
    bico.fechar();
    bico.texto(QStringLiteral("NRBICO"),
               Regional::formatarNumero(QStringLiteral("000"), Regional::lerInteiro(registro.NRBICO)));
    bico.abrir();
    const qint64 produto = bico.campoInteiro(QStringLiteral("CODIGO"));
    const QString tabela = bico.campoTexto(QStringLiteral("TABELA_PRECO")).trimmed();

    Consulta& q = dm.sqltemp;
    q.fechar();
    if (!tabela.isEmpty()) {
        q.definirSql(QStringLiteral("update TABELA_PRECO_PROD set valor=:valor where id_produto=:id_produto"
                                    " and id_tabela=:id_tabela"));
        q.real(QStringLiteral("valor"), registro.PRECO);
        q.inteiro(QStringLiteral("id_produto"), produto);
        q.texto(QStringLiteral("id_tabela"), tabela);
    } else {
        q.definirSql(QStringLiteral("update produtos set valor_venda=:valor_venda where id=:id"));
        q.real(QStringLiteral("valor_venda"), registro.PRECO);
        q.inteiro(QStringLiteral("id"), produto);
    }
    q.executar();
}
