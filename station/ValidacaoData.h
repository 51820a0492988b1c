#pragma once
#include <QDateTime>
#include <QString>

class LogTela;

// The date validation each adapter runs on the fueling it has just read, before
// storing it. A date not later than 01/01/2010 (or a zero date) becomes today's,
// with the lines "- Validando data ", "- data ... Validada" (or "... Corrigida")
// on the fueling log.
namespace ValidacaoData {

// Companytec and VLTech: the date text ("dd/mm/yyyy"); an unreadable text counts as
// today (and is kept as it is). Returns the text to use from now on.
QString validar(LogTela& memo1, const QString& dataTexto);

// Hiro: the fueling's date-time; a zero one, or one whose date is too old, becomes
// today at 00:00.
QDateTime validar(LogTela& memo1, const QDateTime& dataHora);

}
