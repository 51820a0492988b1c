#pragma once
#include <QString>

class MotivoFalha;

// The settings of the configuration page, ConfigGeral.ini section "POSTO".
struct ConfiguracaoPosto {
    int concentrador = 0;    // CONCENTRADOR: vendor index (0 COMPANYTEC ... 4 VLTECH)
    int comunicacao = 0;     // COMUNICACAO: 0 REDE, 1 SERIAL, 2 USB
    QString portaCom;        // PORTACOM
    QString ip;              // IP
    QString usb;             // USB
    int decimal = 3;         // DECIMAL
    bool identFid = false;   // IDENTFID "S"
    bool autoInicia = false; // AUTOINICIA "S"

    // An unreadable file reads as the defaults, and its cause goes to 'motivo'.
    static ConfiguracaoPosto ler(MotivoFalha& motivo);
    // Raises Erro when the file cannot be written.
    void gravar() const;

    bool operator==(const ConfiguracaoPosto&) const = default;
};

// The vendor names of the concentrator list, by index; empty outside it.
QString nomeConcentrador(int indice);
