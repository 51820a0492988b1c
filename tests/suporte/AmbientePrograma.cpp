/*
 * Gives a program started by a test its own environment: a command port, short poll cycles, and a
 * status page port written into the station's ConfigGeral.ini.
 */
#include "tests/suporte/AmbientePrograma.h"

#include "base/ArquivoIni.h"

#include <QHostAddress>
#include <QTcpServer>

quint16 portaLivre()
{
    QTcpServer s;
    // Port 0 lets the system choose an unused loopback port; the server closes on return, so the
    // port is free only at that moment.
    if (!s.listen(QHostAddress::LocalHost, 0))
        qFatal("nenhuma porta livre em 127.0.0.1");
    return s.serverPort();
}

void ambienteRapido(QProcessEnvironment& ambiente, quint16 portaComandos)
{
    ambiente.insert(QStringLiteral("BRIMO_PORTA_COMANDOS"), QString::number(portaComandos));
    ambiente.insert(QStringLiteral("BRIMO_PRIMEIRO_CICLO_MS"), QString::number(CicloTesteMs));
    ambiente.insert(QStringLiteral("BRIMO_INTERVALO_CICLO_MS"), QString::number(CicloTesteMs));
    ambiente.insert(QStringLiteral("BRIMO_PAUSA_INICIO_MS"), QStringLiteral("0"));
}

quint16 portaPainelPropria(const QString& pastaPosto)
{
    ArquivoIni geral(pastaPosto + QStringLiteral("/ConfigGeral.ini"));
    const QString secao = QStringLiteral("PAINEL");
    int porta = geral.lerInteiro(secao, QStringLiteral("PORTA"), -1);
    // The -1 default marks a missing key; a port already written is kept, so repeated calls return
    // the same one.
    if (porta < 0) {
        porta = portaLivre();
        geral.gravarInteiro(secao, QStringLiteral("PORTA"), porta);
    }
    return quint16(porta);
}
