#pragma once
// Test fixture: a real brimo-rest process on a loopback ephemeral port over a SQLite
// file made by the test. The process is killed when the fixture goes away.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <sqlite3.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

inline void criarBanco(const QString& arquivo, const char* script)
{
    sqlite3* db = nullptr;
    char* erro = nullptr;
    const bool ok = sqlite3_open(arquivo.toUtf8().constData(), &db) == SQLITE_OK
                    && sqlite3_exec(db, script, nullptr, nullptr, &erro) == SQLITE_OK;
    const std::string msg = erro ? erro : "";
    sqlite3_free(erro);
    sqlite3_close(db);
    if (!ok)
        throw std::runtime_error("banco de teste: " + msg);
}

// A server process of the tests that prints one line "... escutando em 127.0.0.1:PORTA"
// once it listens; killed when the fixture goes away.
class ServidorProcessoTeste {
public:
    ~ServidorProcessoTeste() { parar(); }

    void iniciarProcesso(const QString& programa, const QStringList& argumentos, const QProcessEnvironment& amb,
                         const QString& prefixo)
    {
        processo.setProcessEnvironment(amb);
        processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo.start(programa, argumentos);
        const QRegularExpression linha(QStringLiteral("^") + QRegularExpression::escape(prefixo)
                                       + QStringLiteral(" escutando em 127\\.0\\.0\\.1:(\\d+)\\s*$"));
        while (!processo.canReadLine())
            if (!processo.waitForReadyRead(30000))
                throw std::runtime_error(prefixo.toStdString() + " não iniciou");
        const auto m = linha.match(QString::fromUtf8(processo.readLine()));
        if (!m.hasMatch())
            throw std::runtime_error(prefixo.toStdString() + ": linha de início inesperada");
        porta = quint16(m.captured(1).toUInt());
    }

    void parar()
    {
        if (processo.state() != QProcess::NotRunning) {
            processo.kill();
            processo.waitForFinished(30000);
        }
    }

    // User and system CPU time of the process so far.
    qint64 tempoDeCpuMs() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(processo.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> campos = f.readAll().split(')').value(1).split(' ');
        return (campos.value(12).toLongLong() + campos.value(13).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
    }

    // A memory figure of the process in kB ("VmRSS" now, "VmHWM" its peak), -1 when unknown.
    qint64 memoriaKb(const QByteArray& campo) const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(processo.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& linha : f.readAll().split('\n'))
            if (linha.startsWith(campo + ':'))
                return linha.mid(campo.size() + 1).trimmed().split(' ')[0].toLongLong();
        return -1;
    }

    QProcess processo;
    quint16 porta = 0;
};

class ServidorRestTeste : public ServidorProcessoTeste {
public:
    // Starts the server; the password goes through the environment, as in production.
    // 'extras' are further options; 'descritores' > 0 is the child's descriptor limit.
    // Port 0 takes a free one; a given port brings a stopped server back where it was.
    void iniciar(const QString& banco, const QString& usuario, const QString& senha,
                 const QStringList& extras = {}, int descritores = 0, quint16 portaFixa = 0)
    {
        if (descritores > 0)
            processo.setChildProcessModifier([descritores] {
                const rlimit lim{rlim_t(descritores), rlim_t(descritores)};
                setrlimit(RLIMIT_NOFILE, &lim);
            });
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert("BRIMO_REST_SENHA", senha);
        iniciarProcesso(QStringLiteral(BRIMO_BIN_DIR "/brimo-rest"),
                        QStringList{"--porta", QString::number(portaFixa), "--banco", banco, "--usuario", usuario} + extras,
                        amb, "brimo-rest");
    }
};
