// Every sh block of README.md, run as written, in order, in a sandbox that looks like the
// repository (its folders linked, build/ the real build), as a newcomer follows it.
// The line just before a block may say how it runs, in an HTML comment:
//   <!-- teste: servico -->        a program that runs until Ctrl+C (the demo): started in
//                                  the background, ready once 127.0.0.1:5088 answers (or
//                                  its output has the "espera" text), stopped by Ctrl+C
//                                  (SIGINT to its group) before the next block that is not
//                                  "com-servico"; it must end with 0
//   <!-- teste: com-servico -->    run while the last "servico" block runs
//   <!-- teste: espera TEXTO -->   run again, up to a minute, until the output has TEXTO
//                                  (a "com-servico" block is also run again until it succeeds)
//   <!-- teste: preparo COMANDO -->  COMANDO runs first (what the text before the block did)
//   <!-- teste: pular MOTIVO -->   not run here (a display, Windows, a real station)
// Clauses join with ";". Every block gets "senha-do-teste" on its standard input, no
// display, and a single-instance guard of its own (other tests run BrimoPosto meanwhile).
// The test runs in a network namespace of its own (CMake), so the README's fixed ports
// are the sandbox's; the sandbox's build/bin holds a copy of the program, which the
// demo's update swaps, and the build's other files linked.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

struct Bloco {
    int linha = 0;
    QString codigo;
    QMap<QString, QString> marca;   // clause -> its text
};

QList<Bloco> blocosDoReadme()
{
    QFile f(QStringLiteral(BRIMO_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList linhas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    static const QRegularExpression marca(QStringLiteral("^<!-- teste: (.*) -->$"));
    QList<Bloco> r;
    for (int i = 0; i < linhas.size(); ++i) {
        if (linhas[i] != QLatin1String("```sh"))
            continue;
        Bloco b;
        b.linha = i + 1;
        if (const auto m = marca.match(i > 0 ? linhas[i - 1] : QString()); m.hasMatch())
            for (const QString& clausula : m.captured(1).split(QLatin1Char(';'))) {
                const QString c = clausula.trimmed();
                const qsizetype espaco = c.indexOf(QLatin1Char(' '));
                b.marca.insert(c.left(espaco), espaco < 0 ? QString() : c.mid(espaco + 1));
            }
        while (++i < linhas.size() && linhas[i] != QLatin1String("```"))
            b.codigo += linhas[i] + QLatin1Char('\n');
        r << b;
    }
    return r;
}

bool porta5088Atende()
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), 5088);
    return s.waitForConnected(500);
}

}

Q_DECLARE_METATYPE(Bloco)

class TstReadme : public QObject {
    Q_OBJECT
    QTemporaryDir caixa;
    std::unique_ptr<QProcess> servico;
    QString saidaServico;

    QProcess* iniciar(const QString& codigo, const QString& saida)
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "BUILD_DIR", "PASTA_POSTO"})
            env.remove(v);
        // Short poll cycles: the demo's fuelings and commands are seen sooner. The pause
        // before the automatic start stays: the demo's central server starts meanwhile.
        env.insert(QStringLiteral("BRIMO_PRIMEIRO_CICLO_MS"), QStringLiteral("300"));
        env.insert(QStringLiteral("BRIMO_INTERVALO_CICLO_MS"), QStringLiteral("300"));
        // The single-instance guard of this sandbox, apart from programs other tests run.
        env.insert(QStringLiteral("BRIMO_GUARDA"), caixa.filePath(QStringLiteral(".guarda")));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(caixa.path());
        p->setStandardOutputFile(saida);
        p->setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own, so Ctrl+C reaches every program the block started.
        p->setChildProcessModifier([] { ::setsid(); });
        p->start(QStringLiteral("/bin/bash"), {QStringLiteral("-euo"), QStringLiteral("pipefail"),
                                               QStringLiteral("-c"), codigo});
        if (!p->waitForStarted(30000))
            qFatal("bash não iniciou: %s", qPrintable(p->errorString()));
        p->write("senha-do-teste\n");
        p->closeWriteChannel();
        return p;
    }
    static QString ler(const QString& arquivo)
    {
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).right(6000) : QString();
    }
    // Ctrl+C to the running "servico" block; true when it ended with 0.
    bool pararServico()
    {
        if (!servico)
            return true;
        const qint64 pid = servico->processId();   // 0 once it ended by itself
        if (pid > 0)
            ::kill(-pid_t(pid), SIGINT);
        const bool parou = servico->state() == QProcess::NotRunning || servico->waitForFinished(60000);
        if (!parou) {
            ::kill(-pid_t(servico->processId()), SIGKILL);
            servico->waitForFinished(10000);
        }
        const bool ok = parou && servico->exitStatus() == QProcess::NormalExit && servico->exitCode() == 0;
        if (!ok)
            qWarning().noquote() << "O serviço não parou com Ctrl+C (código" << servico->exitCode() << "):\n"
                                 << ler(saidaServico);
        servico.reset();
        return ok;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(caixa.isValid());
        const QDir fontes(QStringLiteral(BRIMO_SOURCE_DIR));
        for (const QString& nome : fontes.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (!nome.startsWith(QLatin1String("build")) && !nome.startsWith(QLatin1String("posto-")))
                QVERIFY(QFile::link(fontes.filePath(nome), caixa.filePath(nome)));
        // scripts/ linked file by file; its build step builds the real build.
        const QDir scripts(fontes.filePath(QStringLiteral("scripts")));
        QVERIFY(QFile::remove(caixa.filePath(QStringLiteral("scripts"))));
        QVERIFY(QDir(caixa.path()).mkdir(QStringLiteral("scripts")));
        for (const QString& nome : scripts.entryList(QDir::Files))
            if (nome != QLatin1String("configurar.sh"))
                QVERIFY(QFile::link(scripts.filePath(nome), caixa.filePath(QStringLiteral("scripts/") + nome)));
        const QString build = QFileInfo(QStringLiteral(BRIMO_BIN_DIR)).absolutePath();
        QFile configurar(caixa.filePath(QStringLiteral("scripts/configurar.sh")));
        QVERIFY(configurar.open(QIODevice::WriteOnly));
        configurar.write(QStringLiteral("#!/usr/bin/env bash\nshift || true\nexec bash '%1' '%2' \"$@\"\n")
                             .arg(scripts.filePath(QStringLiteral("configurar.sh")), build)
                             .toUtf8());
        configurar.close();
        QVERIFY(configurar.setPermissions(configurar.permissions() | QFileDevice::ExeOwner));
        // build/ linked entry by entry, but bin/ is a folder of the sandbox's own.
        const QDir real(build);
        QVERIFY(QDir(caixa.path()).mkpath(QStringLiteral("build/bin")));
        for (const QString& nome : real.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (nome != QLatin1String("bin"))
                QVERIFY(QFile::link(real.filePath(nome), caixa.filePath(QStringLiteral("build/") + nome)));
        const QDir bin(QStringLiteral(BRIMO_BIN_DIR));
        for (const QString& nome : bin.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString destino = caixa.filePath(QStringLiteral("build/bin/") + nome);
            if (nome == QLatin1String("BrimoPosto"))
                QVERIFY(QFile::copy(bin.filePath(nome), destino));
            else if (!nome.startsWith(QLatin1String("BrimoPosto_Backup")))
                QVERIFY(QFile::link(bin.filePath(nome), destino));
        }
    }
    void cleanupTestCase() { pararServico(); }

    void blocos_data()
    {
        QTest::addColumn<Bloco>("bloco");
        const QList<Bloco> blocos = blocosDoReadme();
        QVERIFY(!blocos.isEmpty());
        for (const Bloco& b : blocos)
            QTest::addRow("linha %d: %s", b.linha, qPrintable(b.codigo.section(QLatin1Char('\n'), 0, 0).left(60)))
                << b;
    }
    void blocos()
    {
        QFETCH(Bloco, bloco);
        if (!bloco.marca.contains(QStringLiteral("com-servico")))
            QVERIFY(pararServico());
        if (bloco.marca.contains(QStringLiteral("pular")))
            QSKIP(qPrintable(bloco.marca.value(QStringLiteral("pular"))));
        if (bloco.marca.contains(QStringLiteral("com-servico")))
            QVERIFY2(servico && servico->state() == QProcess::Running, "nenhum serviço rodando para este bloco");
        const QString saida = caixa.filePath(QStringLiteral("saida-%1.txt").arg(bloco.linha));

        if (bloco.marca.contains(QStringLiteral("preparo"))) {
            std::unique_ptr<QProcess> p(iniciar(bloco.marca.value(QStringLiteral("preparo")), saida));
            QVERIFY(p->waitForFinished(60000) && p->exitCode() == 0);
        }
        const QString espera = bloco.marca.value(QStringLiteral("espera"));
        if (bloco.marca.contains(QStringLiteral("servico"))) {
            saidaServico = saida;
            servico.reset(iniciar(bloco.codigo, saida));
            const auto pronto = [&] { return espera.isEmpty() ? porta5088Atende() : ler(saida).contains(espera); };
            QElapsedTimer t;
            t.start();
            while (!pronto() && servico->state() == QProcess::Running && t.elapsed() < 120000)
                QTest::qWait(500);
            QVERIFY2(servico->state() == QProcess::Running && pronto(), qPrintable(ler(saida)));
            return;
        }
        QElapsedTimer t;
        t.start();
        for (;;) {
            std::unique_ptr<QProcess> p(iniciar(bloco.codigo, saida));
            const bool terminou = p->waitForFinished(300000);
            const bool ok = terminou && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
            if (ok && ler(saida).contains(espera))
                return;
            if (t.elapsed() > 60000 || (espera.isEmpty() && !bloco.marca.contains(QStringLiteral("com-servico"))))
                QFAIL(qPrintable(QStringLiteral("%1\n%2%3").arg(
                    espera.isEmpty() ? QStringLiteral("falhou:") : QStringLiteral("sem \"%1\" na saída:").arg(espera),
                    ler(saida), servico ? QStringLiteral("\nserviço:\n") + ler(saidaServico) : QString())));
            QTest::qWait(1000);
        }
    }
};

QTEST_GUILESS_MAIN(TstReadme)
#include "tst_readme.moc"
