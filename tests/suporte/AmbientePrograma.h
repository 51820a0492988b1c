#pragma once
// What a test gives the real program it starts, so that programs of several tests run
// side by side: a command port and a status page port of their own, and short cycles.
#include <QProcessEnvironment>
#include <QString>

// The poll cycle of a program started by a test (the first one after the connect, and
// between two cycles), instead of the station's 10 s and 2 s.
constexpr int CicloTesteMs = 300;

// A loopback port nobody listens on now: bound to port 0, read, and released.
quint16 portaLivre();

// The command port, short cycles and no pause before the automatic start.
void ambienteRapido(QProcessEnvironment& ambiente, quint16 portaComandos);

// Writes [PAINEL] PORTA of a station folder's ConfigGeral.ini with a free port unless it
// names one already (a page that cannot listen is written in LogAutomacao.txt); returns it.
quint16 portaPainelPropria(const QString& pastaPosto);
