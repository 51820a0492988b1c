// Service start, stop and poll cycle of the main window (being built).
#include "app/uPrincipal.h"

#include "app/LogTela.h"

#include <QLabel>
#include <QTimer>

AmbienteAdaptador TForm1::ambienteAdaptador()
{
    return {*this, dm, *logAbastecimentos, *Timer1, *LabelPorta, *LabelIP};
}

void TForm1::btnIniciarClick() {}
void TForm1::IniciarServico(const QString&) {}
void TForm1::ControlarServico(const QString&) {}
void TForm1::Timer1Timer() {}
void TForm1::VerificarConexao(const QString&) {}
void TForm1::PararParaEncerrar() {}
