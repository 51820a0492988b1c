#pragma once
#include <QByteArray>
#include <QString>

// The stations' 8-bit code page (Windows-1252), used by the settings files so that the
// station's other programs read what we write, and the platform's own text encoding.
namespace CodigoPagina {
// Characters outside the page become '?'; every byte read by decodificar goes back unchanged.
QByteArray codificar(const QString& texto);
QString decodificar(const QByteArray& bytes);
// The platform's text encoding: UTF-8 on Linux, the ANSI code page on Windows.
QByteArray codificarPlataforma(const QString& texto);
// A line of a text file written in either: valid UTF-8 reads as UTF-8, anything else
// as the 8-bit page (the ANSI code page on Windows, Windows-1252 elsewhere).
QString decodificarLinha(const QByteArray& linha);
}
