#include "station/uDM.h"

Tdm::Tdm(QObject* parent)
    : QObject(parent),
      sqlBico(Conexao, QStringLiteral("sqlBico")),
      sqlVerifica(Conexao, QStringLiteral("sqlVerifica")),
      QryInsertAb(Conexao, QStringLiteral("QryInsertAb")),
      sqlPrecoCelular(Conexao, QStringLiteral("sqlPrecoCelular")),
      sqltemp(Conexao, QStringLiteral("sqltemp")),
      sqlVerEstoque(Conexao, QStringLiteral("sqlVerEstoque")),
      qryUpdateStatus(Conexao, QStringLiteral("qryUpdateStatus")),
      sqlValida(Conexao, QStringLiteral("sqlValida")),
      sqlCountBicos(Conexao, QStringLiteral("sqlCountBicos")),
      sqlBicosStatus(Conexao, QStringLiteral("sqlBicosStatus"))
{
}

Tdm::~Tdm() = default;
