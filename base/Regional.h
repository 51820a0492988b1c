#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Brazilian regional form, the same on any host locale: decimal comma, "." between
// thousands, "dd/mm/yyyy" dates and 24-hour times. Stored values and the command
// protocol depend on it, so everything formats and parses numbers and dates here.
// Parsing errors throw Erro with a Portuguese message.
namespace Regional {

// Number by a pattern: "#" optional digit, "0" required digit, "," thousands
// grouping anywhere in the integer part, "." decimal point. Rounds half away from
// zero on the value's 15 significant digits. Examples: "###,###,##0.00", "000".
QString formatarNumero(const QString& padrao, double valor);

// General form: up to 15 significant digits, decimal comma, no thousands separators.
QString numeroGeral(double valor);
// The shortest decimal text with at most 15 significant digits and the decimal comma,
// never in exponent form (1E-7 is "0,0000001").
QString numeroDecimal(double valor);

// A decimal number with the decimal comma (blanks around it allowed, no thousands separators).
double lerNumero(const QString& texto);
bool tentarLerNumero(const QString& texto, double& valor);

// A whole number, decimal or "$"-prefixed hexadecimal (32-bit signed).
int lerInteiro(const QString& texto);
bool tentarLerInteiro(const QString& texto, int& valor);

// "dd/mm/yyyy" (one- or two-digit day and month; a two-digit year is 20yy).
QDate lerData(const QString& texto);
// "hh:mm" or "hh:mm:ss".
QTime lerHora(const QString& texto);

QString data(const QDate& d);              // dd/mm/yyyy
QString hora(const QTime& t);              // hh:mm:ss
QString dataHora(const QDateTime& dh);     // dd/mm/yyyy hh:mm:ss
QString carimbo();                         // the log time stamp: dataHora of now

// The date-time origin, 30/12/1899 00:00:00: the zero date-time.
QDateTime origem();
// A time of day on its own is the date-time origin with that time.
QDateTime horaDoDia(const QTime& t);
// A date on its own is that date at 00:00:00.
QDateTime soData(const QDate& d);

}
