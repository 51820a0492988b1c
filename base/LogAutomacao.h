#pragma once
#include <QString>

// The log file LogAutomacao.txt of the station folder.
namespace LogAutomacao {
// Appends the time stamp followed directly by the text as one line (CR LF, 8-bit
// code page). A true append: earlier lines are never rewritten. A file that cannot
// be written loses the line, never the program.
void adicionar(const QString& texto);
// The same, to a given file (for tests and benchmarks).
void adicionarEm(const QString& arquivo, const QString& texto);
QString caminho();
}
