#pragma once
#include <QByteArray>
#include <QString>

// The stations' 8-bit code page (Windows-1252), used by the log file and the settings
// files so that the station's other programs read what we write.
namespace CodigoPagina {
// Characters outside the page become '?'; every byte read by decodificar goes back unchanged.
QByteArray codificar(const QString& texto);
QString decodificar(const QByteArray& bytes);
}
