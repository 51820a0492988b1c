#pragma once
// The real BrimoPosto as a station runs it headless: started by a test on a station
// folder, without a display or XDG_RUNTIME_DIR, with an instance guard of its own and
// everything it prints collected in one file; a command port of its own and short cycles.
#include "base/ArquivoIni.h"
#include "base/CodigoPagina.h"
#include "tests/suporte/AmbientePrograma.h"
#include "tests/suporte/PostoTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sqlite3.h>

// A signal to that one process, only while it runs: a process id of 0 would signal
// the test's whole process group.
inline void sinalizar(const QProcess& p, int sinal)
{
    if (p.processId() > 0)
        ::kill(pid_t(p.processId()), sinal);
}

class ProgramaSemTela {
public:
    ProgramaSemTela()
    {
        ambiente.remove("DISPLAY");
        ambiente.remove("WAYLAND_DISPLAY");
        ambiente.remove("XDG_RUNTIME_DIR");
        ambiente.remove("QT_QPA_PLATFORM");  // the program chooses for itself
        ambiente.insert("BRIMO_GUARDA", temp.filePath(QStringLiteral("guarda.lock")));
        ambienteRapido(ambiente, portaComandos);
    }
    ~ProgramaSemTela()
    {
        if (processo.state() != QProcess::NotRunning) {
            processo.kill();
            processo.waitForFinished(30000);
        }
    }

    void iniciar(const QString& pastaPosto)
    {
        executar(QStringLiteral(BRIMO_BIN_DIR "/BrimoPosto"), {"--pasta", pastaPosto});
    }
    // Another program in the same conditions (a script that starts BrimoPosto).
    void executar(const QString& programa, const QStringList& argumentos)
    {
        processo.setProcessEnvironment(ambiente);
        processo.setProcessChannelMode(QProcess::MergedChannels);
        processo.setStandardOutputFile(temp.filePath(QStringLiteral("saida.txt")));
        processo.start(programa, argumentos);
    }

    QString saida() const
    {
        QFile f(temp.filePath(QStringLiteral("saida.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void sinal(int s) { sinalizar(processo, s); }

    // SIGTERM, then whether the program ended by itself, normally and with code 0.
    bool terminar()
    {
        sinal(SIGTERM);
        return processo.waitForFinished(30000) && processo.exitStatus() == QProcess::NormalExit
               && processo.exitCode() == 0;
    }

    QTemporaryDir temp;
    const quint16 portaComandos = portaLivre();
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    QProcess processo;
};

// The station settings of a Companytec concentrator on the network, started by "Auto Inicia".
inline void configurarInicioAutomatico(const QString& pastaPosto)
{
    ArquivoIni geral(pastaPosto + QStringLiteral("/ConfigGeral.ini"));
    const QString posto = QStringLiteral("POSTO");
    geral.gravarInteiro(posto, QStringLiteral("CONCENTRADOR"), 0);
    geral.gravarInteiro(posto, QStringLiteral("COMUNICACAO"), 0);
    geral.gravarTexto(posto, QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
    geral.gravarTexto(posto, QStringLiteral("AUTOINICIA"), QStringLiteral("S"));
    portaPainelPropria(pastaPosto);
}

// The lines of the station's LogAutomacao.txt, time stamps cut off.
inline QStringList linhasLogAutomacao(const QString& pastaPosto)
{
    return linhasDoLog(pastaPosto + QStringLiteral("/LogAutomacao.txt"));
}

// A copy of scripts/iniciar.sh and what it reads under 'raiz', whose setup step
// (scripts/configurar.sh) does nothing: the build is there already.
inline void copiarIniciar(const QString& raiz)
{
    QDir(raiz).mkpath(QStringLiteral("scripts"));
    QDir(raiz).mkpath(QStringLiteral("station/sqlite"));
    for (const char* arquivo : {"scripts/iniciar.sh", "station/sqlite/esquema.sql", "station/sqlite/demonstracao.sql"})
        QFile::copy(QStringLiteral(BRIMO_SOURCE_DIR "/") + arquivo, raiz + QLatin1Char('/') + arquivo);
    QFile configurar(raiz + QStringLiteral("/scripts/configurar.sh"));
    configurar.open(QIODevice::WriteOnly);
    configurar.write("#!/bin/sh\nexit 0\n");
    configurar.close();
    configurar.setPermissions(configurar.permissions() | QFileDevice::ExeOwner);
}

// Rows of a table, read on a connection of the test's own while the program writes.
inline qint64 contarLinhas(const QString& banco, const char* tabela)
{
    sqlite3* db = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(banco.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QByteArray("select count(*) from ") + tabela;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}
