#pragma once
#include "station/Abastecimento.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Every value of a Hiro fueling as the cycle read it from the COM objects, in the form
// the spool and the quarantine keep.
struct LeituraHiro {
    bool temBico = false;        // the fueling came with a nozzle object
    int32_t Numero = 0;          // of the nozzle
    double ValorTotal = 0;
    double Litros = 0;
    double PrecoUnitario = 0;
    QDateTime DataHora;          // after the date validation
    int32_t Tempo = 0;
    QString Registro;
    QString TextoCompleto;
    QString CodigoCartao;
    bool identificado = false;   // attendant identification was on: the card is stored
    QString EncerranteFinal;
    QString EncerranteInicial;

    QByteArray guardado() const;
    // Raises AbastecimentoIrrecuperavel when 'dados' is no kept Hiro fueling.
    static LeituraHiro deGuardado(const QByteArray& dados);

    // The values GravarAbastecimento stores. Raises AbastecimentoIrrecuperavel for a
    // fueling without a nozzle object.
    AbastecimentoLido paraGravar() const;
};
