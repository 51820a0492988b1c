#pragma once
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class ConexaoBanco;

// A day's closing per nozzle, from the fuelings BICOSABAST holds for that day: the
// totalizer before the day's first fueling and after its last one, the litres they
// count against the litres captured, the fuelings and their amount.
namespace FechamentoDia {

struct Bico {
    QString bico;                    // NRBICO
    int abastecimentos = 0;
    double valor = 0;                // TOTAL_PAGAR
    double litrosCapturados = 0;     // TOTAL_LITROS
    // Of the first and the last fueling whose totalizer is known; none when no fueling is.
    std::optional<double> encerranteInicial;
    std::optional<double> encerranteFinal;
    int desconhecidos = 0;           // fuelings whose totalizer is unknown

    std::optional<double> litrosEncerrante() const;   // final - inicial
    // Litres the totalizer counted and no fueling carries; only when every totalizer is known.
    std::optional<double> diferenca() const;
    bool operator==(const Bico&) const = default;
};

// The closing of 'dia' in nozzle order. 'desconhecidos': rows whose totalizer was rebuilt
// (their IDs); a row with a reported totalizer of 0 is unknown too. The caller holds
// the database lock. Raises Erro.
QList<Bico> calcular(ConexaoBanco& conexao, const QDate& dia, const QSet<qint64>& desconhecidos = {});

// For a person, and as CSV (";" between fields, decimal comma, header line first).
QString texto(const QDate& dia, const QList<Bico>& bicos);
QString csv(const QList<Bico>& bicos);

}
