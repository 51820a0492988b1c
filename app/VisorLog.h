#pragma once
#include "base/LogTela.h"

class QPlainTextEdit;

// Shows a log in a text box: each new line in its colour, cleared with the log.
void mostrarLog(const LogTela& log, QPlainTextEdit* caixa);
