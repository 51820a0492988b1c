#pragma once
#include "station/Registros.h"

#include <QString>

#include <functional>

// The two fixed-position strings of the VLOne library and the number cutting their
// readers use. Positions count characters from 1; a field beyond the end of the text
// comes out shorter or empty, and a number field that does not read as a number
// greater than 0 leaves its numeric twin at 0.

// x cut, not rounded, to 'decimais' decimals, done on its shortest decimal text
// (TruncarDecimais(2, 59.715577) = 59.71).
double TruncarDecimais(int decimais, double x);

// A stored fueling into 'a', in the layout's order. When the unit-price field gives no
// number greater than 0, 'precoManual' (called with the fields read so far) gives the
// price; whatever it raises leaves the record as far as it was read.
void lerAbastecimentoVLTech(const QString& texto, TAbastecimento& a,
                            const std::function<double(const TAbastecimento&)>& precoManual);

// A channel's current-data string into 'e'; a missing volume comes from amount and price.
void lerDadosAtuaisVLTech(const QString& texto, TEncerrantes& e);
