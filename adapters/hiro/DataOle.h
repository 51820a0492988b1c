#pragma once
// A COM date (VT_DATE): whole days since 30/12/1899, the time of day as the fraction,
// even before that day (-1.25 is 29/12/1899 06:00). Used on both sides of the Hiro
// client, so it depends on nothing but Qt.
#include <QDateTime>

#include <cmath>

namespace DataOle {

inline constexpr double MsPorDia = 86400000.0;

inline QDate origem() { return QDate(1899, 12, 30); }

inline QDateTime paraDataHora(double dias)
{
    const double inteiros = std::trunc(dias);
    const qint64 ms = std::llround(std::fabs(dias - inteiros) * MsPorDia);
    return QDateTime(origem().addDays(qint64(inteiros)), QTime(0, 0)).addMSecs(ms);
}

inline double deDataHora(const QDateTime& dataHora)
{
    const double dias = double(origem().daysTo(dataHora.date()));
    const double fracao = dataHora.time().msecsSinceStartOfDay() / MsPorDia;
    return dias < 0 ? dias - fracao : dias + fracao;
}

}
