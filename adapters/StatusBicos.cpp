#include "adapters/StatusBicos.h"

#include "station/uDM.h"

void gravarStatusBico(Tdm& dm, int posicao, const QString& palavra)
{
    auto lk = dm.travar();
    Consulta& q = dm.qryUpdateStatus;
    q.fechar();
    q.definirSql(QStringLiteral("update BICOSAP  set status=") + Consulta::literal(palavra)
                 + QStringLiteral(" where POSICAO_ST_CONCENTRADOR=") + QString::number(posicao));
    q.executar();
}
