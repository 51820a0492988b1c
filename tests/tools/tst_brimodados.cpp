/*
 * Runs the brimo-dados program as a child process against a temporary folder and checks the INI
 * files it leaves there. Each case builds the options, and in one case environment variables
 * instead of password options, then starts the tool through brimoDados. It reads keys back from
 * the DADOS section with ArquivoIni and deciphers them with Cifra::Crypt in "D" mode to compare
 * with what was given. The cases cover writing every value and reading it back equal, updating
 * only the options given while other keys stay, and refusing bad input without creating any file.
 */
#include "base/ArquivoIni.h"
#include "base/Crypt.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Outcome of one run: the exit code, or -1 when the process did not exit normally, with stdout and
// stderr in one buffer.
struct Execucao {
    int codigo;
    QByteArray saida;  // stdout and stderr
};

Execucao brimoDados(const QStringList& args, const QMap<QString, QString>& ambiente = {})
{
    QProcess p;
    // Both password variables are removed from the inherited environment, so values set on the
    // machine running the tests cannot reach the tool; only those in ambiente are put back.
    QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
    amb.remove("BRIMO_REST_SENHA");
    amb.remove("BRIMO_BANCO_SENHA");
    for (auto it = ambiente.begin(); it != ambiente.end(); ++it)
        amb.insert(it.key(), it.value());
    p.setProcessEnvironment(amb);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(BRIMO_BIN_DIR "/brimo-dados"), args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// Reads the raw text of a DADOS key and deciphers it with mode "D", so lido(geral, "PORTA") gives
// "8083" when the tool stored the enciphered form of 8083.
QString lido(const QString& arquivo, const QString& chave)
{
    return Cifra::Crypt("D", ArquivoIni(arquivo).lerTexto("DADOS", chave));
}

}

class TstBrimoDados : public QObject {
    Q_OBJECT
private slots:
    // What the tool writes is what the connection check deciphers.
    void gravaCifradoEDecifraIgual_data()
    {
        QTest::addColumn<bool>("senhasPeloAmbiente");
        QTest::newRow("senhas por opção") << false;
        QTest::newRow("senhas pelo ambiente") << true;
    }
    void gravaCifradoEDecifraIgual()
    {
        QFETCH(bool, senhasPeloAmbiente);
        QTemporaryDir dir;
        const QString senhaRest = "Séc:r3t=a;#x";
        const QString senhaBanco = "b@nco Senha";
        QStringList args{"--pasta", dir.path(),
                         "--rest-servidor", "127.0.0.1", "--rest-porta", "8083", "--rest-usuario", "posto",
                         "--banco-servidor", "sqlite:posto.db", "--banco-porta", "0",
                         "--banco-nome", "POSTO", "--banco-usuario", "sa"};
        QMap<QString, QString> amb;
        if (senhasPeloAmbiente)
            amb = {{"BRIMO_REST_SENHA", senhaRest}, {"BRIMO_BANCO_SENHA", senhaBanco}};
        else
            args << "--rest-senha" << senhaRest << "--banco-senha" << senhaBanco;
        const Execucao e = brimoDados(args, amb);
        QCOMPARE(e.codigo, 0);
        // In both rows neither password may appear anywhere in the tool's output.
        QVERIFY(!e.saida.contains(senhaRest.toUtf8()) && !e.saida.contains(senhaBanco.toUtf8()));

        // REST options land in ConfigGeral.ini and database options in Config.ini, both under
        // DADOS and with the same key names such as SERVIDOR and PORTA.
        const QString geral = dir.filePath("ConfigGeral.ini");
        const QString config = dir.filePath("Config.ini");
        // The raw stored value must not contain "r3t", a piece of the REST password, so a
        // plaintext write fails here.
        QVERIFY(!ArquivoIni(geral).lerTexto("DADOS", "API_S").contains("r3t"));  // enciphered on disk
        QCOMPARE(lido(geral, "SERVIDOR"), QString("127.0.0.1"));
        QCOMPARE(lido(geral, "PORTA"), QString("8083"));
        QCOMPARE(lido(geral, "API_U"), QString("posto"));
        QCOMPARE(lido(geral, "API_S"), senhaRest);
        QCOMPARE(lido(config, "SERVIDOR"), QString("sqlite:posto.db"));
        QCOMPARE(lido(config, "PORTA"), QString("0"));
        QCOMPARE(lido(config, "BANCO"), QString("POSTO"));
        QCOMPARE(lido(config, "USUARIO"), QString("sa"));
        QCOMPARE(lido(config, "SENHA"), senhaBanco);
    }

    void soGravaOQueFoiInformado()
    {
        QTemporaryDir dir;
        const QString geral = dir.filePath("ConfigGeral.ini");
        // A key in another section, written before the tool runs, must survive both runs.
        ArquivoIni(geral).gravarTexto("POSTO", "IP", "10.0.0.5");
        QCOMPARE(brimoDados({"--pasta", dir.path(), "--rest-servidor", "a", "--rest-porta", "1"}).codigo, 0);
        // The second run gives only the port: the server "a" from the first run stays and the port
        // goes from 1 to 8083.
        QCOMPARE(brimoDados({"--pasta", dir.path(), "--rest-porta", "8083"}).codigo, 0);
        QCOMPARE(lido(geral, "SERVIDOR"), QString("a"));
        QCOMPARE(lido(geral, "PORTA"), QString("8083"));
        // No REST password was ever given, so its raw value stays empty.
        QCOMPARE(ArquivoIni(geral).lerTexto("DADOS", "API_S"), QString());
        QCOMPARE(ArquivoIni(geral).lerTexto("POSTO", "IP"), QString("10.0.0.5"));
        // Neither run gave a database option, so Config.ini is never created.
        QVERIFY(!QFile::exists(dir.filePath("Config.ini")));
    }

    void entradaInvalidaNaoGravaNada_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("porta não numérica") << QStringList{"--rest-servidor", "a", "--rest-porta", "x"};
        QTest::newRow("porta acima de 65535") << QStringList{"--rest-servidor", "a", "--banco-porta", "70000"};
        QTest::newRow("caractere fora da cifra") << QStringList{"--rest-servidor", "a", "--banco-nome", "€"};
        // With only --pasta there is nothing to write, and that is refused too.
        QTest::newRow("nada a gravar") << QStringList{};
    }
    void entradaInvalidaNaoGravaNada()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const Execucao e = brimoDados(QStringList{"--pasta", dir.path()} + args);
        QVERIFY(e.codigo != 0);
        // Each refusal begins with the program name and a colon.
        QVERIFY(e.saida.startsWith("brimo-dados: "));
        // Whatever the error, the folder stays empty.
        QVERIFY(QDir(dir.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstBrimoDados)
#include "tst_brimodados.moc"
