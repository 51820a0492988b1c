#pragma once
// The real BrimoPosto for end-to-end tests: a station folder set up for the Companytec
// stand-in over the network link, and the program started on it without a display.
#include "base/ArquivoIni.h"
#include "tests/station/PostoTeste.h"

#include <QProcess>
#include <QStringList>

#include <unistd.h>

// The settings of a station with a Companytec concentrator at 127.0.0.1, started
// automatically, its gate the REST server on 'portaRest'.
inline void configurarPostoCompanytec(PostoTeste& posto, quint16 portaRest, const QString& usuario,
                                      const QString& senha)
{
    posto.gravarDados(portaRest, usuario, senha);
    const QString secao = QStringLiteral("POSTO");
    ArquivoIni geral(posto.pasta.filePath(QStringLiteral("ConfigGeral.ini")));
    geral.gravarInteiro(secao, QStringLiteral("CONCENTRADOR"), 0);
    geral.gravarInteiro(secao, QStringLiteral("COMUNICACAO"), 0);
    geral.gravarTexto(secao, QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
    geral.gravarTexto(secao, QStringLiteral("AUTOINICIA"), QStringLiteral("S"));
}

// Starts the program on 'pasta' with the stand-in on 'cenario', its output into 'saida'.
// 'semPoderesDeRoot': root gives up writing where the permissions forbid it, as a
// station's user cannot.
inline void iniciarPrograma(QProcess& programa, const QString& pasta, const QString& cenario, const QString& guarda,
                            const QString& saida, bool semPoderesDeRoot = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("BRIMO_GUARDA", guarda);
    env.insert("BRIMO_SIMULADOR", cenario);
    programa.setProcessEnvironment(env);
    programa.setProcessChannelMode(QProcess::MergedChannels);
    programa.setStandardOutputFile(saida);
    const QStringList argumentos{QStringLiteral(BRIMO_BIN_DIR "/BrimoPosto"), "--pasta", pasta};
    if (semPoderesDeRoot && geteuid() == 0)
        programa.start(QStringLiteral("setpriv"),
                       QStringList{"--bounding-set=-dac_override,-dac_read_search", "--"} + argumentos);
    else
        programa.start(argumentos.constFirst(), argumentos.mid(1));
}
