#pragma once
// The station end to end, for the tests of one vendor: the real BrimoPosto without a
// display on a stand-in's scenario, a real brimo-rest as the gate, the station's
// SQLite database and a command port of its own, on short cycles.
#include "base/ArquivoIni.h"
#include "tests/suporte/AmbientePrograma.h"
#include "tests/suporte/PostoTeste.h"
#include "tests/suporte/ServidorRestTeste.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

class ProgramaPosto {
public:
    PostoTeste posto;   // the station folder and its demonstration database
    const quint16 portaComandos = portaLivre();
    // Root gives up writing where the permissions forbid it, as a station's user cannot.
    bool semPoderesDeRoot = false;
    // A program the station program runs under (a tracer, with its options); empty: none.
    QStringList envoltorio;

    ~ProgramaPosto()
    {
        if (programa_.state() != QProcess::NotRunning) {
            programa_.kill();
            programa_.waitForFinished(30000);
        }
    }

    // Starts the program with the concentrator of vendor index 'concentrador' on the
    // network medium, its stand-in driven by 'cenario' (empty: the demo station, which
    // journals where diarioSimulador reads).
    void iniciar(int concentrador, const QJsonObject& cenario)
    {
        QVERIFY(temp_.isValid());
        const QString gate = arquivo(QStringLiteral("gate.db"));
        criarBanco(gate, "create table eco (id integer);");
        rest_.iniciar(gate, ApiUsuario, ApiSenha);
        QFile f(this->cenario());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(cenario).toJson());
        f.close();

        posto.gravarDados(rest_.porta, ApiUsuario, ApiSenha);
        const QString secao = QStringLiteral("POSTO");
        ArquivoIni geral(posto.pasta.filePath(QStringLiteral("ConfigGeral.ini")));
        geral.gravarInteiro(secao, QStringLiteral("CONCENTRADOR"), concentrador);
        geral.gravarInteiro(secao, QStringLiteral("COMUNICACAO"), 0);
        geral.gravarTexto(secao, QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
        geral.gravarTexto(secao, QStringLiteral("AUTOINICIA"), QStringLiteral("S"));
        portaPainelPropria(posto.pasta.path());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BRIMO_GUARDA", arquivo(QStringLiteral("guarda.lock")));
        ambienteRapido(env, portaComandos);
        if (cenario.isEmpty())
            env.insert("BRIMO_SIMULADOR_DIARIO", this->cenario() + QStringLiteral(".diario"));
        else
            env.insert("BRIMO_SIMULADOR", this->cenario());
        programa_.setProcessEnvironment(env);
        programa_.setProcessChannelMode(QProcess::MergedChannels);
        programa_.setStandardOutputFile(arquivo(QStringLiteral("saida.txt")), QIODevice::Append);
        reiniciar();
    }

    // Starts the program again on the same station, stand-in and gate, after it ended.
    void reiniciar()
    {
        QStringList argumentos{QStringLiteral(BRIMO_BIN_DIR "/BrimoPosto"), "--pasta", posto.pasta.path()};
        if (semPoderesDeRoot && geteuid() == 0)
            argumentos = QStringList{"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"} + argumentos;
        argumentos = envoltorio + argumentos;
        programa_.start(argumentos.constFirst(), argumentos.mid(1));
        QVERIFY(programa_.waitForStarted());
    }

    // Waits until the program ends (by itself, or by a signal); false when it still runs.
    bool esperarFim(int ms) { return programa_.waitForFinished(ms); }
    void matar()
    {
        // Under a wrapper (strace) the program is the wrapper's child, and a tracer that
        // is killed leaves its tracee running: the program goes first.
        if (!envoltorio.isEmpty())
            matarDescendentes(programa_.processId());
        programa_.kill();
        programa_.waitForFinished(30000);
    }

    // SIGTERM stops the service and ends the program cleanly.
    void encerrar()
    {
        programa_.terminate();
        QVERIFY(programa_.waitForFinished(30000));
        QCOMPARE(programa_.exitStatus(), QProcess::NormalExit);
        QCOMPARE(programa_.exitCode(), 0);
        QVERIFY(saida().contains(QStringLiteral(" - Serviço do Posto Parado...")));
    }

    // The gate server stops answering, and comes back on the same port.
    void pararGate() { rest_.parar(); }
    void retomarGate()
    {
        rest_.iniciar(arquivo(QStringLiteral("gate.db")), ApiUsuario, ApiSenha, {}, 0, rest_.porta);
    }

    QString saida() const
    {
        QFile f(arquivo(QStringLiteral("saida.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // How many fuelings left a stand-in whose scenario says "persistente".
    int retirados() const
    {
        QFile f(cenario() + QStringLiteral(".retirados"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
    }
    QStringList diarioSimulador() const
    {
        QFile f(cenario() + QStringLiteral(".diario"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList{};
    }

    // Column v of the first row of a select on the station database, read while the
    // program writes it; a busy database reads as nothing, so QTRY_* loops look again.
    QString texto(const QString& sql) { return ler(sql, &Consulta::campoTexto); }
    double real(const QString& sql) { return ler(sql, &Consulta::campoReal); }
    QDateTime dataHora(const QString& sql) { return ler(sql, &Consulta::campoDataHora); }

    // The first 'n' BICOSAP words by position.
    QStringList status(int n)
    {
        QStringList r;
        for (int p = 1; p <= n; ++p)
            r << texto(QStringLiteral("select status as v from BICOSAP where POSICAO_ST_CONCENTRADOR=%1").arg(p));
        return r;
    }

private:
    static void matarDescendentes(qint64 pid)
    {
        QFile filhos(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        if (!filhos.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& filho : filhos.readAll().split(' ')) {
            if (filho.trimmed().isEmpty())
                continue;
            matarDescendentes(filho.trimmed().toLongLong());
            ::kill(pid_t(filho.trimmed().toLongLong()), SIGKILL);
        }
    }

    inline static const QString ApiUsuario = QStringLiteral("posto");
    inline static const QString ApiSenha = QStringLiteral("senha-da-api-de-teste");

    QString arquivo(const QString& nome) const { return temp_.filePath(nome); }
    QString cenario() const { return arquivo(QStringLiteral("cenario.json")); }

    template <class T>
    T ler(const QString& sql, T (Consulta::*campo)(const QString&) const)
    {
        try {
            return (posto.consultar(sql).*campo)(QStringLiteral("v"));
        } catch (const std::exception&) {
            return T{};
        }
    }

    QTemporaryDir temp_;   // instance guard, scenario, gate database, program output
    ServidorRestTeste rest_;
    QProcess programa_;
};
