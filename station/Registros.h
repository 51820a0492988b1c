#pragma once
#include <QDateTime>
#include <QString>

// Records filled from a concentrator that answers in fixed-width text (VLTech).
// Every quantity has a text twin (the characters as received) and a numeric twin
// (the text read as a number and divided by the field's scale; 0 unless the text
// reads as a number greater than 0).

// One fueling.
struct TAbastecimento {
    QString TipoBomba;        // 2
    QString nBico;            // 2: the concentrator's nozzle code (CANAL)
    QString Sequencial;       // 3: the fueling's sequence number (REGISTRO)
    QString AbastValido;      // 2
    QString Valor;            // 8, scale 100
    double nValor = 0;
    QString Volume;           // 8, scale 1000
    double nVolume = 0;
    QString PPU;              // 4, scale 1000
    double nPPU = 0;
    QString EI;               // 10, scale 100: totalizer before
    double nEI = 0;
    QString EF;               // 10, scale 100: totalizer after
    double nEF = 0;
    QString idFunc;           // 10
    QString idClie;           // 10
    QString DataHora;         // 17, as the concentrator wrote it
    QDateTime DTDataHora;     // DataHora read; now when it cannot be read
    QString st_full;          // the whole reply (ST_FULL)
};

// A nozzle's current reading.
struct TEncerrantes {
    QString Autorizacao;      // 2
    QString Estado;           // 2
    QString ContErros;        // 3
    QString Encerrante;       // 10, scale 100
    double nEncerrante = 0;
    QString Valor;            // 8, scale 100
    double nValor = 0;
    QString Volume;           // 8, scale 100
    double nVolume = 0;
    QString PPU;              // 4, scale 1000
    double nPPU = 0;
    QString idFunc;           // 10
    QString idClie;           // 10
    QString ContAbast;        // 5
};
