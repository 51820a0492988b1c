/*
 * Builds the data module's named queries, all on the one station connection Conexao. Each Consulta
 * gets that connection and its own name, and most also get a fixed SQL text here. sqlVerifica,
 * sqltemp, qryUpdateStatus and sqlValida get no text at construction. The long fueling insert text
 * is kept as a constant in an anonymous namespace, visible only in this file. The destructor is
 * the default one.
 */
#include "station/uDM.h"

namespace {

// Fueling insert into BICOSABAST: each of its 27 columns has a named parameter spelled like the
// column, so callers bind values by column name.
const QString insertAbastecimento = QStringLiteral(
    "INSERT INTO BICOSABAST (NRBICO, TOTAL_PAGAR, ST_FULL, TOTAL_LITROS, PRECO_UNITARIO, TEMPO, CANAL, DATA, "
    "HORA, REGISTRO, ENCERRANTE, ENCERRANTEL, INTEGRIDADE, CHECKSUM, RESULTADO, ENCERRANTE_ANTERIOR, "
    "ENCERRANTEL_ANTERIOR,CARTAO, TOTAL_LITROS_AJUSTADO,CUPOM_SN, VL_CUSTO, DESCONTO, ACRESCIMO, "
    "TOTAL_LIQUIDO, PRECO_UNITARIO_A, DATA_CAPITURA, HORA_CAPITURA)\n"
    "VALUES (:NRBICO, :TOTAL_PAGAR, :ST_FULL, :TOTAL_LITROS, :PRECO_UNITARIO, :TEMPO, :CANAL, :DATA, "
    ":HORA, :REGISTRO, :ENCERRANTE, :ENCERRANTEL, :INTEGRIDADE, :CHECKSUM, :RESULTADO, :ENCERRANTE_ANTERIOR, "
    ":ENCERRANTEL_ANTERIOR, :CARTAO, :TOTAL_LITROS_AJUSTADO, :CUPOM_SN, :VL_CUSTO, :DESCONTO, :ACRESCIMO, "
    ":TOTAL_LIQUIDO, :PRECO_UNITARIO_A, :DATA_CAPITURA, :HORA_CAPITURA)");

}

// Members are initialised in declaration order. trava_ and Conexao come before every Consulta, so
// the connection already exists when each query is handed it.
Tdm::Tdm(QObject* parent)
    : QObject(parent),
      sqlBico(Conexao, QStringLiteral("sqlBico"),
              QStringLiteral("SELECT * FROM BICOS WITH (NOLOCK)\nWHERE NRBICO_CONCENTRADOR=:NRBICO_CONCENTRADOR")),
      sqlVerifica(Conexao, QStringLiteral("sqlVerifica")),
      QryInsertAb(Conexao, QStringLiteral("QryInsertAb"), insertAbastecimento),
      sqlPrecoCelular(Conexao, QStringLiteral("sqlPrecoCelular"),
                      QStringLiteral("SELECT NRBICO_CONCENTRADOR,CODIGO,TABELA_PRECO FROM BICOS\nWHERE NRBICO=:NRBICO")),
      sqltemp(Conexao, QStringLiteral("sqltemp")),
      sqlVerEstoque(Conexao, QStringLiteral("sqlVerEstoque"),
                    QStringLiteral("select qtd_Estoque from tanques\nwhere NRTANQUE=:NRTANQUE")),
      qryUpdateStatus(Conexao, QStringLiteral("qryUpdateStatus")),
      sqlValida(Conexao, QStringLiteral("sqlValida")),
      sqlCountBicos(Conexao, QStringLiteral("sqlCountBicos"),
                    QStringLiteral("select count(nrbico) as nbicos from bicos")),
      sqlBicosStatus(Conexao, QStringLiteral("sqlBicosStatus"), QStringLiteral("SELECT * FROM BICOS WITH (NOLOCK)"))
{
}

// Default destructor: members go in reverse declaration order, so every query is destroyed before
// Conexao, and the lock trava_ goes last.
Tdm::~Tdm() = default;

// Tdm's meta-object lives with it, so programs that use the data module alone link.
#include "moc_uDM.cpp"
