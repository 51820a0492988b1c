#pragma once
#include "station/Registros.h"

#include <QString>

// The repair of a VLTech fueling whose values are missing or contradict each other.
namespace CorrecaoVLTech {

// The rule texts of the LogAutomacao.txt entries.
inline const QString PpuManual = QStringLiteral("Inserir PPU Manual - String:");
inline const QString InvalidoApagado = QStringLiteral("Abastecimento Inválido Apagado - String:");
inline const QString SemValorApagado = QStringLiteral("Abastecimento Sem Valor Apagado - String:");

// One LogAutomacao.txt entry: time stamp, " - ", the rule text, the raw string.
void registrar(const QString& regra, const QString& st_full);

// AbastValido read as an integer, -1 when it is not one; 0 means valid.
int validade(const TAbastecimento& a);

// The totalizers as received call for rules C to F, so those stored are rebuilt from
// the litres and tell nothing of the pump's own count.
bool encerranteRefeito(const TAbastecimento& a);

// Eleven passes of the rules (volume, amount, the four totalizer rules, validity),
// each repair an entry. Returns true when the fueling stays invalid without an amount
// and is to be deleted (its entry written too).
bool corrigir(TAbastecimento& a);

}
