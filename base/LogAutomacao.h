#pragma once
#include <QString>
#include <QStringList>

// The log file LogAutomacao.txt of the station folder.
namespace LogAutomacao {
// Appends the time stamp followed directly by the text as one line (CR LF, in the
// platform's encoding: UTF-8 on Linux, the ANSI code page on Windows). A true append: earlier lines are never rewritten. A file that cannot
// be written loses the line, never the program.
void adicionar(const QString& texto);
// The same, to a given file (for tests and benchmarks).
void adicionarEm(const QString& arquivo, const QString& texto);
QString caminho();
// An error no step handled: time stamp, "-" and the message; nothing on screen. The
// last resort of every event handler.
void erroNaoTratado(const QString& mensagem);
// The file's lines without their line breaks, each read in the encoding it was written
// in (lines of older versions, in Windows-1252, read right too). Empty when the file
// is missing or unreadable.
QStringList linhas(const QString& arquivo = caminho());
}
