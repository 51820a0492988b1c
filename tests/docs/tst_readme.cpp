// Every sh block of README.md, run as written, in order, in a sandbox that looks like the
// repository (its source folders and files linked, build/ the real build), as a newcomer
// follows it; the sql blocks marked "sqlite" on a fresh station database; and what the
// text promises a reader (stop a running block before the next, sqlcmd with -C, the
// troubleshooting table made of the program's own lines).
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
//   <!-- teste: sqlite -->         (sql blocks) run by sqlite3 on a new station database
// Clauses join with ";". Every block gets "senha-do-teste" on its standard input, no
// display, a single-instance guard of its own (other tests run BrimoPosto meanwhile),
// and an npm that cannot reach its registry (the demo never needs Node.js).
// The test runs in a network namespace of its own (CMake), so the README's fixed ports
// are the sandbox's; the sandbox's build/bin holds a copy of the program, which the
// demo's update swaps, and the build's other files linked.
#include <QDir>
#include <QDirIterator>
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
    QString linguagem;              // sh, sql, yaml...
    QString codigo;
    QMap<QString, QString> marca;   // clause -> its text
    QString textoAntes;             // the prose since the last block of its language
};

QStringList linhasDoReadme()
{
    QFile f(QStringLiteral(BRIMO_SOURCE_DIR "/README.md"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')) : QStringList();
}

// Every fenced block of README.md, in order; indented blocks (in a list) too.
QList<Bloco> blocosDoReadme(const QString& linguagem = {})
{
    const QStringList linhas = linhasDoReadme();
    static const QRegularExpression abre(QStringLiteral("^ *```([a-z]+)$"));
    static const QRegularExpression marca(QStringLiteral("^ *<!-- teste: (.*) -->$"));
    QList<Bloco> r;
    QString texto;
    for (int i = 0; i < linhas.size(); ++i) {
        const auto m = abre.match(linhas[i]);
        if (!m.hasMatch()) {
            texto += linhas[i] + QLatin1Char('\n');
            continue;
        }
        Bloco b;
        b.linha = i + 1;
        b.linguagem = m.captured(1);
        if (const auto mm = marca.match(i > 0 ? linhas[i - 1] : QString()); mm.hasMatch())
            for (const QString& clausula : mm.captured(1).split(QLatin1Char(';'))) {
                const QString c = clausula.trimmed();
                const qsizetype espaco = c.indexOf(QLatin1Char(' '));
                b.marca.insert(c.left(espaco), espaco < 0 ? QString() : c.mid(espaco + 1));
            }
        const auto recuo = [](const QString& l) {
            qsizetype n = 0;
            while (n < l.size() && l[n] == QLatin1Char(' '))
                ++n;
            return n;
        };
        const qsizetype recuoBloco = recuo(linhas[i]);
        while (++i < linhas.size() && linhas[i].trimmed() != QLatin1String("```"))
            b.codigo += linhas[i].mid(std::min(recuoBloco, recuo(linhas[i]))) + QLatin1Char('\n');
        if (!linguagem.isEmpty() && b.linguagem != linguagem)
            continue;   // its prose counts for the next block of the language
        b.textoAntes = std::exchange(texto, QString());
        r << b;
    }
    return r;
}

// The top-level entries of the repository the sandbox shares: the source folders (those
// with a CMakeLists.txt, and scripts, packaging, monitoring) and the repository's own
// files. What the README's blocks leave in the reader's tree (a demo station, a central
// server, a publisher's keys, a build) is never shared, so the test cannot change it.
QStringList entradasDoRepositorio(const QDir& raiz)
{
    static const QStringList pastas{QStringLiteral("scripts"), QStringLiteral("packaging"), QStringLiteral("monitoramento")};
    static const QStringList arquivos{QStringLiteral("README.md"), QStringLiteral("CMakeLists.txt"),
                                      QStringLiteral("CMakePresets.json"), QStringLiteral("vcpkg.json")};
    QStringList r;
    for (const QFileInfo& e : raiz.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        const bool fonte = e.isDir() && !e.isSymLink()
                               ? pastas.contains(e.fileName()) || QFile::exists(e.filePath() + QStringLiteral("/CMakeLists.txt"))
                               : e.isFile() && arquivos.contains(e.fileName());
        if (fonte)
            r << e.fileName();
    }
    return r;
}

QString executar(const QString& programa, const QStringList& argumentos, const QString& entrada = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    p.write(entrada.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("FALHOU: ") + QString::fromUtf8(p.readAll());
    return QString::fromUtf8(p.readAll());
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
        env.insert(QStringLiteral("PATH"), caixa.filePath(QStringLiteral(".sem-rede")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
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
        for (const QString& nome : entradasDoRepositorio(fontes))
            QVERIFY(QFile::link(fontes.filePath(nome), caixa.filePath(nome)));
        // An npm whose registry is out of reach, as on a station without the internet.
        QVERIFY(QDir(caixa.path()).mkdir(QStringLiteral(".sem-rede")));
        QFile npm(caixa.filePath(QStringLiteral(".sem-rede/npm")));
        QVERIFY(npm.open(QIODevice::WriteOnly));
        npm.write("#!/bin/sh\necho 'npm ERR! network: registry unreachable' >&2\nexit 1\n");
        npm.close();
        QVERIFY(npm.setPermissions(npm.permissions() | QFileDevice::ExeOwner));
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

    // What a reader leaves in the tree by following the README is neither shared with the
    // sandbox nor counted as a changed source by the build script; a source is both.
    void sobrasDoLeitor_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<bool>("fonte");
        QTest::newRow("posto de demonstração") << "posto-demo/posto.db" << false;
        QTest::newRow("servidor central") << "central/central.db" << false;
        QTest::newRow("publicação") << "publicacao/1.0.0.2/BrimoPosto.rar" << false;
        QTest::newRow("chave do publicador") << "publicador.chave" << false;
        QTest::newRow("chave pública") << "publicador.pub" << false;
        QTest::newRow("pacote desempacotado") << "brimo-posto/README.md" << false;
        QTest::newRow("compilação de posto") << "build-posto/CMakeCache.txt" << false;
        QTest::newRow("fonte") << "base/Novo.cpp" << true;
        QTest::newRow("script") << "scripts/novo.sh" << true;
    }
    void sobrasDoLeitor()
    {
        QFETCH(QString, arquivo);
        QFETCH(bool, fonte);
        QTemporaryDir raiz;
        const QDir d(raiz.path());
        const auto escrever = [&](const QString& nome) {
            QVERIFY(d.mkpath(QFileInfo(d.filePath(nome)).path()));
            QFile f(d.filePath(nome));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        };
        for (const char* nome : {"base/CMakeLists.txt", "base/LogAutomacao.cpp", "scripts/iniciar.sh", "README.md", "CMakeLists.txt"})
            escrever(QString::fromLatin1(nome));
        const QStringList antes = entradasDoRepositorio(d);
        QCOMPARE(antes, QStringList({"CMakeLists.txt", "README.md", "base", "scripts"}));
        const QString estadoAntes = executar(QStringLiteral("bash"), {QStringLiteral(BRIMO_SOURCE_DIR "/scripts/estado-fontes.sh"), d.path()});
        QVERIFY2(estadoAntes.contains(QLatin1String("base/LogAutomacao.cpp")), qPrintable(estadoAntes));

        escrever(arquivo);
        const QString estado = executar(QStringLiteral("bash"), {QStringLiteral(BRIMO_SOURCE_DIR "/scripts/estado-fontes.sh"), d.path()});
        QCOMPARE(entradasDoRepositorio(d).contains(arquivo.section(QLatin1Char('/'), 0, 0)), fonte);
        QCOMPARE(estado != estadoAntes, fonte);
    }

    // A block that runs until Ctrl+C holds the terminal: before the next block that does
    // not run beside it, the text tells the reader to stop it.
    void servicoParadoAntesDoProximo()
    {
        const QList<Bloco> blocos = blocosDoReadme(QStringLiteral("sh"));
        QString texto;
        int servico = 0;
        for (const Bloco& b : blocos) {
            texto += b.textoAntes;
            if (b.marca.contains(QStringLiteral("com-servico")))
                continue;
            if (servico != 0)
                QVERIFY2(texto.contains(QLatin1String("Ctrl+C")),
                         qPrintable(QStringLiteral("o README não diz para parar (Ctrl+C) o bloco da linha %1 antes do bloco da linha %2")
                                        .arg(servico)
                                        .arg(b.linha)));
            servico = b.marca.contains(QStringLiteral("servico")) ? b.linha : 0;
            texto.clear();
        }
    }

    // A command that never returns ends its block: what follows it would never run.
    void comandoSemFimPorUltimo()
    {
        static const QRegularExpression semFim(QStringLiteral("scripts/(iniciar|servidor-central)\\.sh"));
        for (const Bloco& b : blocosDoReadme(QStringLiteral("sh"))) {
            QStringList comandos = b.codigo.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            comandos.removeIf([](const QString& l) { return l.trimmed().startsWith(QLatin1Char('#')); });
            for (int i = 0; i + 1 < comandos.size(); ++i)
                QVERIFY2(!semFim.match(comandos[i]).hasMatch(),
                         qPrintable(QStringLiteral("linha %1: \"%2\" roda até Ctrl+C e não é o último comando do bloco")
                                        .arg(b.linha)
                                        .arg(comandos[i])));
        }
    }

    // sqlcmd on Linux needs -C to take the server's certificate, as the text says.
    void sqlcmdComC()
    {
        int n = 0;
        for (const Bloco& b : blocosDoReadme(QStringLiteral("sh")))
            for (const QString& l : b.codigo.split(QLatin1Char('\n')))
                if (l.startsWith(QLatin1String("sqlcmd "))) {
                    ++n;
                    QVERIFY2(l.contains(QLatin1String(" -C ")), qPrintable(l));
                }
        QVERIFY(n > 0);
    }

    // Every line of the troubleshooting table is one the program writes: its pieces
    // (split where the README shows "…" for a variable part) in one line of the sources.
    void tabelaDeProblemas()
    {
        const QStringList linhas = linhasDoReadme();
        const qsizetype secao = linhas.indexOf(QStringLiteral("## Problemas e soluções"));
        QVERIFY(secao >= 0);
        QStringList fontes;
        for (const char* pasta : {"app", "base", "service", "adapters", "station", "command", "update", "painel", "tools"}) {
            QDirIterator it(QStringLiteral(BRIMO_SOURCE_DIR "/") + QLatin1String(pasta), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly))
                    fontes += QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            }
        }
        static const QRegularExpression linhaDaTabela(QStringLiteral("^\\| `([^`]+)` \\|"));
        int n = 0;
        for (qsizetype i = secao + 1; i < linhas.size() && !linhas[i].startsWith(QLatin1String("## ")); ++i) {
            const auto m = linhaDaTabela.match(linhas[i]);
            if (!m.hasMatch())
                continue;
            ++n;
            QStringList pedacos = m.captured(1).split(QStringLiteral("…"));
            for (QString& p : pedacos)
                p = QRegularExpression::escape(p);
            const QRegularExpression texto(pedacos.join(QStringLiteral(".+")));
            QVERIFY2(std::any_of(fontes.cbegin(), fontes.cend(), [&](const QString& l) { return texto.match(l).hasMatch(); }),
                     qPrintable(QStringLiteral("\"%1\" não é um texto do programa").arg(m.captured(1))));
        }
        QVERIFY(n >= 10);
    }

    // The sql blocks marked "sqlite" on a new station database with the station schema.
    void blocosSql_data()
    {
        QTest::addColumn<Bloco>("bloco");
        for (const Bloco& b : blocosDoReadme(QStringLiteral("sql")))
            if (b.marca.contains(QStringLiteral("sqlite")))
                QTest::addRow("linha %d", b.linha) << b;
    }
    void blocosSql()
    {
        QFETCH(Bloco, bloco);
        QTemporaryDir dir;
        const QString banco = dir.filePath(QStringLiteral("posto.db"));
        QFile esquema(QStringLiteral(BRIMO_SOURCE_DIR "/station/sqlite/esquema.sql"));
        QVERIFY(esquema.open(QIODevice::ReadOnly));
        QCOMPARE(executar(QStringLiteral("sqlite3"), {banco}, QString::fromUtf8(esquema.readAll())), QString());
        const QString saida = executar(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), banco}, bloco.codigo);
        QVERIFY2(!saida.startsWith(QLatin1String("FALHOU")), qPrintable(saida));
        QVERIFY2(saida.contains(bloco.marca.value(QStringLiteral("espera"))), qPrintable(saida));
    }

    void blocos_data()
    {
        QTest::addColumn<Bloco>("bloco");
        const QList<Bloco> blocos = blocosDoReadme(QStringLiteral("sh"));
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
