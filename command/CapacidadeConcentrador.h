#pragma once
#include <QString>

// What each concentrator vendor (the item index of cbxConcentrador, CONCENTRADOR in
// ConfigGeral.ini) can carry out. The command server refuses the rest at once and the
// adapters' command step never takes it, both from this one table.
struct CapacidadeConcentrador {
    QString nome;             // the vendor's item text ("VLTECH"), or its index when unknown
    bool preco = false;       // command P
    bool niveis = false;      // commands 1 and 2
    bool encerrante = false;  // command E
    int casasMinimas = 0;     // the decimal places a price command may carry
    int casasMaximas = 255;
    int casasFixas = -1;      // the places the concentrator keeps a price in whatever the
                              // command says; -1: the command's own

    bool executa(const QString& COMANDO) const;
    bool aceitaCasas(int casas) const { return casas >= casasMinimas && casas <= casasMaximas; }
    // The decimal places the concentrator gets the price in, for a command that carries 'casas'.
    int casasRecebidas(int casas) const { return casasFixas >= 0 ? casasFixas : casas; }
};

// Vendor indexes with an adapter.
namespace IndiceConcentrador {
constexpr int COMPANYTEC = 0;
constexpr int HIRO = 3;
constexpr int VLTECH = 4;
}

// Any index: one outside the list can carry out nothing.
CapacidadeConcentrador capacidadeConcentrador(int fornecedor);
