/*
 * Moves a Hiro fueling reading in and out of the compact JSON kept by the spool and the
 * quarantine, and turns it into the values GravarAbastecimento stores. guardado writes every
 * field, adding the nozzle fields only when there is a nozzle object. deGuardado reads them back
 * and rebuilds temBico from whether "Numero" is present. paraGravar refuses a reading without a
 * nozzle, copies the plain values and leaves the time, the card and the totalizer rule to
 * CalculoHiro.
 */
#include "adapters/hiro/LeituraHiro.h"

#include "adapters/hiro/CalculoHiro.h"
#include "base/Regional.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray LeituraHiro::guardado() const
{
    QJsonObject o{{"ValorTotal", ValorTotal},
                  {"Litros", Litros},
                  {"PrecoUnitario", PrecoUnitario},
                  {"DataHora", DataHora.toString(Qt::ISODateWithMs)},
                  {"Tempo", Tempo},
                  {"Registro", Registro},
                  {"TextoCompleto", TextoCompleto},
                  {"CodigoCartao", CodigoCartao},
                  {"identificado", identificado}};
    // Leaving these keys out is how a kept reading remembers it had no nozzle object.
    if (temBico) {
        o.insert("Numero", Numero);
        o.insert("EncerranteFinal", EncerranteFinal);
        o.insert("EncerranteInicial", EncerranteInicial);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

LeituraHiro LeituraHiro::deGuardado(const QByteArray& dados)
{
    // Text that is not JSON gives an empty object, which fails the check below because ValorTotal
    // is missing.
    const QJsonObject o = QJsonDocument::fromJson(dados).object();
    LeituraHiro l;
    l.DataHora = QDateTime::fromString(o.value("DataHora").toString(), Qt::ISODateWithMs);
    // Only these two are required; any other absent key reads as 0, false or empty. The message
    // quotes at most the first 200 bytes.
    if (!o.value("ValorTotal").isDouble() || !l.DataHora.isValid())
        throw AbastecimentoIrrecuperavel(QStringLiteral("Abastecimento guardado ilegível: %1")
                                             .arg(QString::fromUtf8(dados.left(200))));
    l.temBico = o.contains("Numero");
    l.Numero = o.value("Numero").toInt();
    l.ValorTotal = o.value("ValorTotal").toDouble();
    l.Litros = o.value("Litros").toDouble();
    l.PrecoUnitario = o.value("PrecoUnitario").toDouble();
    l.Tempo = o.value("Tempo").toInt();
    l.Registro = o.value("Registro").toString();
    l.TextoCompleto = o.value("TextoCompleto").toString();
    l.CodigoCartao = o.value("CodigoCartao").toString();
    l.identificado = o.value("identificado").toBool();
    l.EncerranteFinal = o.value("EncerranteFinal").toString();
    l.EncerranteInicial = o.value("EncerranteInicial").toString();
    return l;
}

AbastecimentoLido LeituraHiro::paraGravar() const
{
    if (!temBico)
        throw AbastecimentoIrrecuperavel(QStringLiteral("Abastecimento sem bico"));
    AbastecimentoLido lido;
    lido.bico = QString::number(Numero);
    lido.valor = ValorTotal;
    lido.litros = Litros;
    lido.precoUnitario = PrecoUnitario;
    lido.data = Regional::soData(DataHora.date());
    lido.hora = DataHora;
    lido.tempo = CalculoHiro::tempo(Tempo);
    int registro = 0;
    // A Registro that does not read as an integer is stored as 0.
    lido.registro = Regional::tentarLerInteiro(Registro, registro) ? registro : 0;
    lido.textoBruto = TextoCompleto;
    lido.cartao = identificado ? CalculoHiro::cartao(CodigoCartao) : QString();
    // Captured by value, so the rule stays usable after this reading is gone.
    const QString final = EncerranteFinal;
    const QString inicial = EncerranteInicial;
    const double litros = Litros;
    lido.regraEncerrante = [final, inicial, litros](qint64 mil) {
        return CalculoHiro::regraEncerrante(final, inicial, litros, mil);
    };
    return lido;
}
