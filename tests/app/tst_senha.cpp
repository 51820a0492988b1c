/*
 * Tests for the configuration password. The password's hash is stored as
 * SEGURANCA/SENHA_CONFIGURACAO in ConfigGeral.ini inside a temporary folder, and
 * SenhaConfiguracao::verificar checks input against it. The prompt dialog TFormSenha accepts only
 * an exact match. One test runs the real executable to set the password from standard input.
 * Dialogos supplies the prompt's input and the answers to its messages. Other tests cover an empty
 * stored hash, the hint text, and a main window whose save meets an unreadable settings file.
 */
#include "tests/suporte/Dialogos.h"

#include "base/SenhaConfiguracao.h"
#include "app/uFormSenha.h"
#include "base/ArquivoIni.h"
#include "app/uPrincipal.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "station/uDM.h"
#include "tests/suporte/ArquivoIlegivel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TstSenha : public QObject {
    Q_OBJECT
    QTemporaryDir pasta;

    // Returns an empty array when the file cannot be opened, so comparing before and after still
    // works if the file is absent.
    static QByteArray conteudo(const QString& caminho)
    {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { PastaPosto::definir(pasta.path()); }

    // The real executable stores the hash read from standard input.
    void definirPelaLinhaDeComando()
    {
        QProcess p;
        // --pasta makes the child process use the same temporary folder, so this process reads the
        // hash it wrote. The newline ends the input, and the trailing space is part of the
        // password.
        p.start(BRIMO_BIN_DIR "/BrimoPosto", {"--pasta", pasta.path(), "--definir-senha"});
        QVERIFY(p.waitForStarted());
        p.write("Posto 123 \n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString hash = ArquivoIni(PastaPosto::arquivo("ConfigGeral.ini")).lerTexto("SEGURANCA", "SENHA_CONFIGURACAO");
        // The stored value is an Argon2 hash string, and the plain password text must not appear
        // in it.
        QVERIFY(hash.startsWith("$argon2"));
        QVERIFY(!hash.contains("Posto"));
        QCOMPARE(SenhaConfiguracao::verificar("Posto 123 "), SenhaConfiguracao::Verificacao::Correta);
    }

    // enter chooses between submitting with the Enter key and pressing OK. Empty or blank input
    // gives "Favor Preencher a Senha" only through Enter; OK with empty input is checked as a
    // wrong password. Case and trailing spaces count.
    void prompt_data()
    {
        QTest::addColumn<QString>("digitada");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<bool>("aceita");
        QTest::addColumn<QString>("mensagem");
        const QString errada = "A Senha Está Incorreta Favor Corrigir ou Contactar o Suporte";
        QTest::newRow("certa") << "Posto 123 " << false << true << "";
        QTest::newRow("certa com Enter") << "Posto 123 " << true << true << "";
        QTest::newRow("sem o espaço final") << "Posto 123" << false << false << errada;
        QTest::newRow("maiúsculas") << "POSTO 123 " << false << false << errada;
        QTest::newRow("Enter vazio") << "" << true << false << "Favor Preencher a Senha";
        QTest::newRow("Enter em branco") << "   " << true << false << "Favor Preencher a Senha";
        QTest::newRow("OK vazio") << "" << false << false << errada;
    }
    void prompt()
    {
        QFETCH(QString, digitada);
        QFETCH(bool, enter);
        QFETCH(bool, aceita);
        QFETCH(QString, mensagem);
        // Set again for every row, because all rows share one folder and settings file.
        SenhaConfiguracao::definir("Posto 123 ");
        TFormSenha f;
        Dialogos d;
        d.senha(digitada, false, enter);
        if (!aceita)
            d.mensagem(0).senha("", true);  // the prompt stays open: close it with "X"
        QCOMPARE(f.exec() == QDialog::Accepted, aceita);
        QVERIFY(d.terminou());
        QCOMPARE(d.vistas, mensagem.isEmpty() ? QStringList{} : QStringList{mensagem});
    }

    // An empty stored hash means no password is defined, whatever is typed. The prompt then
    // rejects and says so once.
    void semSenhaDefinida()
    {
        ArquivoIni(PastaPosto::arquivo("ConfigGeral.ini")).gravarTexto("SEGURANCA", "SENHA_CONFIGURACAO", "");
        QCOMPARE(SenhaConfiguracao::verificar(""), SenhaConfiguracao::Verificacao::NaoDefinida);
        QCOMPARE(SenhaConfiguracao::verificar("qualquer"), SenhaConfiguracao::Verificacao::NaoDefinida);
        TFormSenha f;
        Dialogos d;
        d.senha("qualquer").mensagem(0).senha("", true);
        QCOMPARE(f.exec(), int(QDialog::Rejected));
        QCOMPARE(d.vistas.size(), 1);
        QVERIFY(d.vistas[0].contains("Nenhuma senha de configuração"));
    }

    // A settings file that exists but cannot be read is never replaced by one holding
    // only the keys written: the enciphered server settings and the hash stay.
    void arquivoIlegivelNaoPerdeAjustes()
    {
        SenhaConfiguracao::definir("s3gr3d0");
        const QString geral = PastaPosto::arquivo("ConfigGeral.ini");
        // A value in another section, which the save must keep even though it writes only POSTO
        // keys.
        ArquivoIni(geral).gravarTexto("DADOS", "SERVIDOR", "0A1B2C3D");
        const QByteArray antes = conteudo(geral);
        Tdm dm;
        ServicoPosto servico(dm);
        TForm1 f(servico);
        f.show();
        {
            Dialogos d;
            d.senha("s3gr3d0");
            f.btnConfigurarClick();
            QVERIFY(d.terminou());
        }
        f.EditIPConfig->setText("192.168.0.9");
        {
            // The file is unreadable only while this object is in scope, and readable again once
            // the block ends.
            ArquivoIlegivel ilegivel(geral);
            // Setting a password over an unreadable file raises Erro instead of writing a new
            // file.
            QVERIFY_THROWS_EXCEPTION(Erro, SenhaConfiguracao::definir("outra"));
            Dialogos d;
            d.mensagem(0);
            // The save fails with a message that names the file, and the window stays in
            // configuration mode.
            f.btnConfigurarClick();  // "Salvar"
            QVERIFY(d.terminou());
            QVERIFY2(d.vistas.value(0).startsWith("A configuração não foi salva."), qPrintable(d.vistas.value(0)));
            QVERIFY(d.vistas.value(0).contains(geral));
        }
        // Still in configuration mode, with what was typed.
        QCOMPARE(f.pcPrincipal->currentWidget(), f.TabConfig);
        QCOMPARE(f.btnConfigurar->text(), QStringLiteral("Salvar"));
        QCOMPARE(f.EditIPConfig->text(), QStringLiteral("192.168.0.9"));
        // Byte-for-byte unchanged, so neither the enciphered value nor the hash was lost.
        QCOMPARE(conteudo(geral), antes);
        // Readable again: the next press saves.
        f.btnConfigurarClick();
        QCOMPARE(f.btnConfigurar->text(), QStringLiteral("Configurar"));
        const ArquivoIni depois(geral);
        QCOMPARE(depois.lerTexto("POSTO", "IP"), QStringLiteral("192.168.0.9"));
        QCOMPARE(depois.lerTexto("DADOS", "SERVIDOR"), QStringLiteral("0A1B2C3D"));
        QCOMPARE(SenhaConfiguracao::verificar("s3gr3d0"), SenhaConfiguracao::Verificacao::Correta);
    }

    // The hint comes from SEGURANCA/DICA_SENHA, and the password field masks its input.
    void dica()
    {
        ArquivoIni(PastaPosto::arquivo("ConfigGeral.ini")).gravarTexto("SEGURANCA", "DICA_SENHA", "Ligue 0800");
        TFormSenha f;
        QCOMPARE(f.LabelDica->text(), QStringLiteral("Ligue 0800"));
        QCOMPARE(f.LabelTitulo->text(), QStringLiteral("Segurança"));
        QCOMPARE(f.EditSenha->echoMode(), QLineEdit::Password);
    }
};

QTEST_MAIN(TstSenha)
#include "tst_senha.moc"
