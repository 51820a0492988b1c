#pragma once
#include "base/Erro.h"

#include <QString>
#include <QStringList>

// The log file LogAutomacao.txt of the station folder.
namespace LogAutomacao {
// Appends the time stamp followed directly by the text as one line (CR LF, in the
// platform's encoding: UTF-8 on Linux, the ANSI code page on Windows). A true append:
// earlier lines are never rewritten. A line the file does not take (a full disk, no
// right to write) goes to the program's error output instead, and the next line the
// file takes is preceded by one that counts the lines it missed. False when the file
// did not take it.
bool adicionar(const QString& texto);
// The same, to a given file (for tests and benchmarks).
bool adicionarEm(const QString& arquivo, const QString& texto);
QString caminho();
// An error no step handled: time stamp, "-" and the message; nothing on screen. The
// last resort of every event handler.
void erroNaoTratado(const QString& mensagem);
// The file's lines without their line breaks, each read in the encoding it was written
// in (lines of older versions, in Windows-1252, read right too). Empty when the file
// is missing or unreadable.
QStringList linhas(const QString& arquivo = caminho());
}

// Runs an event handler's work (a timer, a socket, a button): an error never leaves it
// into the event loop, where nothing could recover from it; it is written as the
// application's last-resort handler writes one.
template <class F>
void semExcecao(F&& trabalho) noexcept
{
    try {
        trabalho();
    } catch (const std::exception& e) {
        LogAutomacao::erroNaoTratado(mensagemDe(e));
    } catch (...) {
        LogAutomacao::erroNaoTratado(QStringLiteral("Erro desconhecido"));
    }
}

