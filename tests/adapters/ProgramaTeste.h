#pragma once
// The real BrimoPosto for an end-to-end test: no display, its station folder, a real
// brimo-rest as its gate, a stand-in concentrator on a scenario file, and its output
// kept in a file. The program is killed when the fixture goes away.
#include "base/ArquivoIni.h"
#include "tests/station/PostoTeste.h"
#include "tests/tools/ServidorRestTeste.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

class ProgramaTeste {
public:
    PostoTeste posto;   // the station folder and its demonstration database

    ~ProgramaTeste()
    {
        if (programa_.state() != QProcess::NotRunning) {
            programa_.kill();
            programa_.waitForFinished(30000);
        }
    }

    // Writes the scenario and the settings for the vendor (network medium, automatic
    // start) and starts the gate and the program.
    bool iniciar(int concentrador, const QJsonObject& cenario)
    {
        const QString usuario = QStringLiteral("posto");
        const QString senha = QStringLiteral("senha-da-api-de-teste");
        const QString gate = temp_.filePath(QStringLiteral("gate.db"));
        criarBanco(gate, "create table eco (id integer);");
        rest_.iniciar(gate, usuario, senha);
        QFile f(cenario_());
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QJsonDocument(cenario).toJson());
        f.close();

        posto.gravarDados(rest_.porta, usuario, senha);
        const QString secao = QStringLiteral("POSTO");
        ArquivoIni geral(posto.pasta.filePath(QStringLiteral("ConfigGeral.ini")));
        geral.gravarInteiro(secao, QStringLiteral("CONCENTRADOR"), concentrador);
        geral.gravarInteiro(secao, QStringLiteral("COMUNICACAO"), 0);
        geral.gravarTexto(secao, QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
        geral.gravarTexto(secao, QStringLiteral("AUTOINICIA"), QStringLiteral("S"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BRIMO_GUARDA", temp_.filePath(QStringLiteral("guarda.lock")));
        env.insert("BRIMO_SIMULADOR", cenario_());
        programa_.setProcessEnvironment(env);
        programa_.setProcessChannelMode(QProcess::MergedChannels);
        programa_.setStandardOutputFile(temp_.filePath(QStringLiteral("saida.txt")));
        programa_.start(QStringLiteral(BRIMO_BIN_DIR "/BrimoPosto"), {"--pasta", posto.pasta.path()});
        return programa_.waitForStarted();
    }

    // SIGTERM: the service stops and the program ends. True when it ended cleanly.
    bool encerrar()
    {
        programa_.terminate();
        return programa_.waitForFinished(30000) && programa_.exitStatus() == QProcess::NormalExit
               && programa_.exitCode() == 0;
    }

    QString saida() const { return lerTexto(temp_.filePath(QStringLiteral("saida.txt"))); }
    // The stand-in's journal.
    QStringList diario() const
    {
        return lerTexto(cenario_() + QStringLiteral(".diario")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Column v of the first row of a select on the station database, read while the
    // program writes it; a busy database reads as nothing, so QTRY_* loops look again.
    template <class T>
    T ler(const QString& sql, T (Consulta::*campo)(const QString&) const)
    {
        try {
            return (posto.consultar(sql).*campo)(QStringLiteral("v"));
        } catch (const std::exception&) {
            return T{};
        }
    }

private:
    QString cenario_() const { return temp_.filePath(QStringLiteral("cenario.json")); }
    static QString lerTexto(const QString& arquivo)
    {
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir temp_;   // instance guard, scenario, gate database, program output
    ServidorRestTeste rest_;
    QProcess programa_;
};
