// The version check and the download-and-install on the real main window (offscreen),
// a real SQLite station database, a real brimo-rest as the central update server and
// a real FTP server, all on loopback.
#include "tests/suporte/Dialogos.h"
#include "tests/suporte/PostoTeste.h"
#include "tests/suporte/ServidorRestTeste.h"
#include "tests/suporte/AtualizacaoTeste.h"

#include "app/MyUtil.h"
#include "app/uPrincipal.h"
#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "update/NumeroVersao.h"
#include "update/udmAtualiza.h"
#include "update/uFormDownload.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTextBlock>
#include <QtTest>

namespace {

const QString Usuario = QStringLiteral("central");
const QString Senha = QStringLiteral("s3nh@;central");
const QString UsuarioFtp = QStringLiteral("ftpposto");
const QString SenhaFtp = QStringLiteral("s3nh@ftp");
const QByteArray ExeAntigo = QByteArrayLiteral("executável antigo");
const QByteArray ExeNovo = QByteArrayLiteral("executável novo");

struct Linha {
    QString texto;
    QColor cor;
    bool operator==(const Linha& o) const { return texto == o.texto && cor == o.cor; }
};

QList<Linha> linhas(const QPlainTextEdit* caixa)
{
    QList<Linha> r;
    for (QTextBlock b = caixa->document()->begin(); b.isValid(); b = b.next())
        if (!b.text().isEmpty())
            r.append({b.text().mid(19), b.begin().fragment().charFormat().foreground().color()});
    return r;
}

const QColor Azul(0, 0, 255);
const QColor Vermelho(255, 0, 0);
const Linha Verificando{QStringLiteral(" - Verificando Atualização da Aplicação..."), Azul};
const Linha Nova{QStringLiteral(" - Nova Versão da Aplicação Disponível..."), Azul};
const Linha NaoHa{QStringLiteral(" - Não Há Atualização Disponível..."), Azul};

}

Q_DECLARE_METATYPE(QList<Linha>)
Q_DECLARE_METATYPE(QList<Entrada>)

class TstAtualizacao : public QObject {
    Q_OBJECT

    std::unique_ptr<PostoTeste> posto;
    QTemporaryDir central;  // central database, FTP root, publisher's key
    QTemporaryDir programa; // the executable's folder
    ServidorRestTeste rest;
    ServidorFtpTeste ftp;
    QByteArray chavePublica;
    std::unique_ptr<TForm1> f;
    std::unique_ptr<TdmAtualiza> d;

    QString centralDb() const { return central.filePath("central.db"); }
    QString chaveSecreta() const { return central.filePath("publicador.chave"); }
    QString remoto() const { return central.filePath("ftp/atualizacao/BrimoPosto.rar"); }
    QString exe() const { return programa.filePath("BrimoPosto"); }
    QString backup() const { return programa.filePath("BrimoPosto_Backup"); }

    void cifrarAtualizacao(const QString& chave, const QString& valor)
    {
        ArquivoIni(posto->pasta.filePath("ConfigGeral.ini"))
            .gravarTexto("ATUALIZACAO", chave, Cifra::Crypt("C", valor));
    }
    void configurar(quint16 porta, const QString& senha = Senha)
    {
        cifrarAtualizacao("SERVIDOR", "127.0.0.1");
        cifrarAtualizacao("PORTA", QString::number(porta));
        cifrarAtualizacao("API_U", Usuario);
        cifrarAtualizacao("API_S", senha);
        cifrarAtualizacao("CHAVE_PUBLICA", QString::fromLatin1(chavePublica));
    }
    void central_(const QString& sql)
    {
        criarBanco(centralDb(), sql.toUtf8().constData());
    }
    void publicar(const QString& versao)
    {
        central_(QString("delete from VERSOES; insert into VERSOES values ('BrimoPosto', '%1');").arg(versao));
    }
    void contaFtp(const QString& endereco, const QString& senha = SenhaFtp)
    {
        central_(QString("delete from FTP; insert into FTP values ('%1', '%2', '%3');").arg(endereco, UsuarioFtp, senha));
    }
    // A signed archive for 'versao' on the FTP server.
    void arquivoAssinado(const QString& versao, const QList<Entrada>& entradas)
    {
        criarArquivoAtualizacao(remoto(), entradas);
        assinar(chaveSecreta(), remoto(), versao);
    }
    QString versaoLocal()
    {
        return posto->consultar("select VERSAO from VERSOES where APP = 'BrimoPosto'").campoTexto("VERSAO");
    }
    QStringList sobras() const
    {
        return QDir(programa.path()).entryList({".atualizacao-*"}, QDir::AllEntries | QDir::Hidden);
    }
    // The check with the dialogs it opens answered; returns the dialogs' texts.
    QStringList verificar(int dialogos = 0)
    {
        Dialogos dl;
        for (int i = 0; i < dialogos; ++i)
            dl.mensagem(0);
        f->VerificarAtualizacao();
        return dl.vistas;
    }
    QStringList baixar(bool esperado)
    {
        Dialogos dl;
        if (!esperado)
            dl.mensagem(0);
        [&] { QCOMPARE(d->BaixarAtualizacao(), esperado); }();
        return dl.vistas;
    }

private slots:
    void initTestCase()
    {
        QDir(central.path()).mkpath("ftp/atualizacao");
        criarBanco(centralDb(), lerArquivo(BRIMO_SOURCE_DIR "/station/sqlite/central.sql").constData());
        chavePublica = gerarChaves(chaveSecreta());
        rest.iniciar(centralDb(), Usuario, Senha);
        ftp.iniciar(central.filePath("ftp"), UsuarioFtp, SenhaFtp);
    }

    void init()
    {
        posto = std::make_unique<PostoTeste>();
        posto->executar("delete from VERSOES");
        publicar("1.0.0.1");
        contaFtp(QString("127.0.0.1:%1").arg(ftp.porta));
        configurar(rest.porta);
        QDir(programa.path()).removeRecursively();
        QDir().mkpath(programa.path());
        gravarArquivo(exe(), ExeAntigo);
        arquivoAssinado("1.0.0.1", {{"BrimoPosto", ExeNovo}});

        f = std::make_unique<TForm1>(posto->dm);
        d = std::make_unique<TdmAtualiza>(posto->dm);
        d->pastaExecutavel = programa.path();
        d->nomeExecutavel = "BrimoPosto";
        f->dmAtualiza = d.get();
    }

    void cleanup()
    {
        f.reset();
        d.reset();
        posto.reset();
    }

    // Part by part as whole numbers, a missing part counting 0; a text with a part that
    // is no whole number of 32 bits reads as 0.
    void numeroVersao_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("ordem");  // -1: a older than b, 0: same, 1: a newer
        QTest::newRow("1.0.0.1 > 1.0.0.0") << "1.0.0.1" << "1.0.0.0" << 1;
        QTest::newRow("1.0.10.0 < 1.1.0.0") << "1.0.10.0" << "1.1.0.0" << -1;
        QTest::newRow("9.9.9 > 1.0.0.0") << "9.9.9" << "1.0.0.0" << 1;
        QTest::newRow("9.9.9 < 10.0.0.0") << "9.9.9" << "10.0.0.0" << -1;
        QTest::newRow("parte ausente conta 0") << "1.2" << "1.2.0.0" << 0;
        QTest::newRow("parte ausente menor") << "1.2" << "1.2.0.1" << -1;
        QTest::newRow("zeros à esquerda") << "1.02.0.0" << "1.2.0.0" << 0;
        QTest::newRow("maior parte de 32 bits") << "4294967295" << "4294967294.9" << 1;
        QTest::newRow("letra conta 0") << "1.0.a.1" << "0" << 0;
        QTest::newRow("letra mais velha que tudo") << "1.0.0.b" << "0.0.0.1" << -1;
        QTest::newRow("vazio conta 0") << "" << "0.0" << 0;
        QTest::newRow("parte vazia conta 0") << "1..2" << "0" << 0;
        QTest::newRow("sinal conta 0") << "1.+2" << "0" << 0;
        QTest::newRow("além de 32 bits conta 0") << "1.4294967296" << "0" << 0;
    }
    void numeroVersao()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, ordem);
        const auto c = NumeroVersao(a) <=> NumeroVersao(b);
        QCOMPARE(c < 0 ? -1 : c > 0 ? 1 : 0, ordem);
        const auto inversa = NumeroVersao(b) <=> NumeroVersao(a);
        QCOMPARE(inversa < 0 ? 1 : inversa > 0 ? -1 : 0, ordem);
    }

    void verificacao_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("local");    // station row before the check ("" none)
        QTest::addColumn<QString>("online");   // central row ("" none)
        QTest::addColumn<QList<Linha>>("esperado");
        QTest::addColumn<QString>("dialogo");
        QTest::addColumn<bool>("botao");
        const Linha semServidor{" - Não foi possivel conectar ao Servidor de Atualização...", Vermelho};
        const Linha semFtp{" - Não foi possivel conectar ao Servidor de FTP...", Vermelho};
        QTest::newRow("primeira execução, 1.0.0.1 publicada")
            << "" << "" << "1.0.0.1" << QList<Linha>{Verificando, Nova} << "" << true;
        QTest::newRow("primeira execução, 1.0.0.0 publicada")
            << "" << "" << "1.0.0.0" << QList<Linha>{Verificando, NaoHa} << "" << false;
        QTest::newRow("1.0.10.0 mais velha que 1.1.0.0")
            << "" << "1.1.0.0" << "1.0.10.0" << QList<Linha>{Verificando, NaoHa} << "" << false;
        QTest::newRow("10.0.0.0 mais nova que 9.9.9")
            << "" << "9.9.9" << "10.0.0.0" << QList<Linha>{Verificando, Nova} << "" << true;
        QTest::newRow("versão com letra conta 0")
            << "" << "1.0.0.0" << "1.0.0.b" << QList<Linha>{Verificando, NaoHa} << "" << false;
        QTest::newRow("sem versão publicada")
            << "" << "1.0.0.0" << "" << QList<Linha>{Verificando, NaoHa}
            << "Sem versão online para esta aplicação" << false;
        QTest::newRow("não configurado")
            << "sem configuração" << "" << "1.0.0.1"
            << QList<Linha>{Verificando,
                            {" - Servidor de Atualização não configurado (ConfigGeral.ini, seção ATUALIZACAO)...", Azul}}
            << "" << false;
        QTest::newRow("servidor de atualização fora")
            << "servidor fora" << "" << "1.0.0.1" << QList<Linha>{Verificando, semServidor} << "" << false;
        QTest::newRow("senha do servidor de atualização errada")
            << "senha errada" << "" << "1.0.0.1" << QList<Linha>{Verificando, semServidor} << "" << false;
        QTest::newRow("servidor de FTP fora")
            << "ftp fora" << "" << "1.0.0.1" << QList<Linha>{Verificando, semFtp} << "" << false;
        QTest::newRow("conta de FTP errada")
            << "ftp senha errada" << "" << "1.0.0.1" << QList<Linha>{Verificando, semFtp} << "" << false;
        QTest::newRow("erro no servidor central não para a partida")
            << "sem tabela FTP" << "" << "1.0.0.1"
            << QList<Linha>{Verificando, {" - Erro ao Verificar Atualização: ", Vermelho}} << "" << false;
    }
    void verificacao()
    {
        QFETCH(QString, caso);
        QFETCH(QString, local);
        QFETCH(QString, online);
        QFETCH(QList<Linha>, esperado);
        QFETCH(QString, dialogo);
        QFETCH(bool, botao);

        if (!local.isEmpty())
            posto->executar(QString("insert into VERSOES (APP, VERSAO, ESTACAO) values ('BrimoPosto', '%1', '%2')")
                                .arg(local, TUtil::NomePC()));
        if (online.isEmpty())
            central_("delete from VERSOES;");
        else
            publicar(online);
        if (caso == "sem configuração")
            ArquivoIni(posto->pasta.filePath("ConfigGeral.ini")).gravarTexto("ATUALIZACAO", "SERVIDOR", "");
        if (caso == "servidor fora") {
            QTcpServer livre;
            livre.listen(QHostAddress::LocalHost);
            const quint16 porta = livre.serverPort();
            livre.close();
            configurar(porta);
        }
        if (caso == "senha errada")
            configurar(rest.porta, "outra");
        if (caso == "ftp fora") {
            QTcpServer livre;
            livre.listen(QHostAddress::LocalHost);
            const quint16 porta = livre.serverPort();
            livre.close();
            contaFtp(QString("127.0.0.1:%1").arg(porta));
        }
        if (caso == "ftp senha errada")
            contaFtp(QString("127.0.0.1:%1").arg(ftp.porta), "errada");
        if (caso == "sem tabela FTP")
            central_("alter table FTP rename to FTP_X;");

        const QStringList vistas = verificar(dialogo.isEmpty() ? 0 : 1);
        if (caso == "sem tabela FTP")
            central_("alter table FTP_X rename to FTP;");
        QCOMPARE(vistas, dialogo.isEmpty() ? QStringList{} : QStringList{dialogo});
        // Each line begins with the expected text (an error line goes on with the reason).
        const QList<Linha> vistasLog = linhas(f->MemoLog);
        QCOMPARE(vistasLog.size(), esperado.size());
        for (qsizetype i = 0; i < esperado.size(); ++i) {
            QVERIFY2(vistasLog[i].texto.startsWith(esperado[i].texto), qPrintable(vistasLog[i].texto));
            QCOMPARE(vistasLog[i].cor, esperado[i].cor);
        }
        QCOMPARE(!f->btnAtualiza->isHidden(), botao);
        // Nothing secret reaches the screen.
        QVERIFY(!f->MemoLog->toPlainText().contains(SenhaFtp));
        QVERIFY(!f->MemoLog->toPlainText().contains(Senha));
    }

    void primeiraExecucaoGravaVersaoLocal()
    {
        verificar();
        Consulta& c = posto->consultar("select * from VERSOES");
        QCOMPARE(c.campoTexto("APP"), QString("BrimoPosto"));
        QCOMPARE(c.campoTexto("VERSAO"), QString("1.0.0.0"));
        QCOMPARE(c.campoTexto("ESTACAO"), TUtil::NomePC());
        QCOMPARE(c.campoDataHora("DATA_VERSAO"), QDateTime(QDate::currentDate(), QTime(0, 0)));
        QCOMPARE(c.campoDataHora("DATA_ATUALIZACAO"), QDateTime(QDate::currentDate(), QTime(0, 0)));
        // A later check finds the row and adds none.
        verificar();
        QCOMPARE(posto->contar("VERSOES"), qint64(1));
    }

    void botaoFicaVisivel()
    {
        verificar();
        QVERIFY(!f->btnAtualiza->isHidden());
        publicar("1.0.0.0");
        verificar();
        QVERIFY(!f->btnAtualiza->isHidden());
    }

    void atualizacaoCompletaESegunda()
    {
        arquivoAssinado("1.0.0.1", {{"programa/", {}, {}, true},
                                    {"programa/BrimoPosto", ExeNovo},
                                    {"programa/LEIAME.txt", "versão 1"}});
        verificar();
        QVERIFY(!f->btnAtualiza->isHidden());
        auto* janela = new TFormDownload;
        d->FormDownload = janela;
        QCOMPARE(baixar(true), QStringList{});
        QCOMPARE(janela->Label1->text(), QString("Finalizado o Download..."));
        QCOMPARE(lerArquivo(TdmAtualiza::arquivoAtualizacao()), lerArquivo(remoto()));
        d->DescompactarAtualizacao();
        QVERIFY(!QFile::exists(TdmAtualiza::arquivoAtualizacao()));
        d->AtualizarNumeroVersao();
        QCOMPARE(janela->Label1->text(), QString("Atualização Finalizada..."));
        delete janela;

        QCOMPARE(lerArquivo(exe()), ExeNovo);
        QVERIFY(QFileInfo(exe()).isExecutable());
        QCOMPARE(lerArquivo(backup()), ExeAntigo);
        QCOMPARE(lerArquivo(programa.filePath("LEIAME.txt")), QByteArray("versão 1"));
        QCOMPARE(sobras(), QStringList{});
        QCOMPARE(versaoLocal(), QString("1.0.0.1"));

        // The next version: the old archive and the old backup are replaced.
        const QByteArray exe2 = "executável 2";
        arquivoAssinado("1.0.10.2", {{"BrimoPosto", exe2}, {"LEIAME.txt", "versão 2"}});
        publicar("1.0.10.2");
        verificar();
        QCOMPARE(baixar(true), QStringList{});
        QCOMPARE(lerArquivo(TdmAtualiza::arquivoAtualizacao()), lerArquivo(remoto()));
        d->DescompactarAtualizacao();
        d->AtualizarNumeroVersao();
        QCOMPARE(lerArquivo(exe()), exe2);
        QCOMPARE(lerArquivo(backup()), ExeNovo);
        QCOMPARE(lerArquivo(programa.filePath("LEIAME.txt")), QByteArray("versão 2"));
        QCOMPARE(versaoLocal(), QString("1.0.10.2"));
        QCOMPARE(sobras(), QStringList{});
    }

    void respostaNaoNadaAcontece()
    {
        verificar();
        Dialogos dl;
        dl.mensagem(1);
        f->btnAtualizaClick();
        QCOMPARE(dl.vistas.size(), 1);
        QVERIFY(dl.vistas[0].startsWith("Existe uma Nova versão do sistema disponível."));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TFormDownload*>(w));
        QVERIFY(!QFile::exists(TdmAtualiza::arquivoAtualizacao()));
        QCOMPARE(lerArquivo(exe()), ExeAntigo);
    }

    void janelaDeDownloadFechaComEsc()
    {
        QPointer<TFormDownload> janela = new TFormDownload;
        janela->show();
        QCOMPARE(janela->size(), QSize(488, 309));
        QTest::keyClick(janela, Qt::Key_Escape);
        QTRY_VERIFY(janela.isNull());
    }

    // The server dropped the check's idle connection before the operator pressed the
    // button: the download opens a new one.
    void conexaoFechadaPeloServidorReabre()
    {
        ServidorFtpTeste apressado;
        apressado.iniciar(central.filePath("ftp"), UsuarioFtp, SenhaFtp, 1);
        contaFtp(QString("127.0.0.1:%1").arg(apressado.porta));
        verificar();
        QVERIFY(!f->btnAtualiza->isHidden());
        QTest::qWait(2500);
        QCOMPARE(baixar(true), QStringList{});
        QCOMPARE(lerArquivo(TdmAtualiza::arquivoAtualizacao()), lerArquivo(remoto()));
    }

    void progressoEmMB()
    {
        auto* janela = new TFormDownload;
        d->FormDownload = janela;
        d->FnTamanhoTotal = 4 * 1024 * 1024;
        d->IdFTP1Work(1536 * 1024);
        QCOMPARE(janela->Label1->text(), QString("Baixando 1,500 MB - 38%"));
        delete janela;
    }

    void arquivoNaoConfere_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("motivo");
        linhasAssinaturaRecusada();
    }
    void arquivoNaoConfere()
    {
        QFETCH(QString, caso);
        QFETCH(QString, motivo);
        verificar();
        estragarAssinatura(caso, remoto(), chaveSecreta(), posto->pasta.filePath("ConfigGeral.ini"));

        const QStringList vistas = baixar(false);
        QCOMPARE(vistas.size(), 1);
        QVERIFY2(vistas[0].startsWith("Erro ao baixar a atualização: ") && vistas[0].contains(motivo),
                 qPrintable(vistas[0]));
        QVERIFY(!QFile::exists(TdmAtualiza::arquivoAtualizacao()));
        QCOMPARE(lerArquivo(exe()), ExeAntigo);
        QVERIFY(!QFile::exists(backup()));
        QCOMPARE(versaoLocal(), QString("1.0.0.0"));
    }

    void arquivoRecusado_data()
    {
        QTest::addColumn<QList<Entrada>>("entradas");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("entrada ../")
            << QList<Entrada>{{"BrimoPosto", ExeNovo}, {"../fora.txt", "x"}} << "\"..\"";
        QTest::newRow("sem o executável") << QList<Entrada>{{"outro", ExeNovo}} << "não contém o executável";
        QTest::newRow("link simbólico")
            << QList<Entrada>{{"BrimoPosto", ExeNovo}, {"senhas", {}, "/etc/shadow"}} << "não é um arquivo comum";
        QTest::newRow("caminho absoluto")
            << QList<Entrada>{{"BrimoPosto", ExeNovo}, {"/tmp/fora.txt", "x"}} << "caminho absoluto";
        QTest::newRow("nome repetido")
            << QList<Entrada>{{"a/BrimoPosto", ExeNovo}, {"b/BrimoPosto", "outro"}} << "repetido";
    }
    void arquivoRecusado()
    {
        QFETCH(QList<Entrada>, entradas);
        QFETCH(QString, motivo);
        arquivoAssinado("1.0.0.1", entradas);
        verificar();
        QCOMPARE(baixar(true), QStringList{});
        QString erro;
        try {
            d->DescompactarAtualizacao();
        } catch (const Erro& e) {
            erro = e.mensagem();
        }
        QVERIFY2(erro.contains(motivo), qPrintable(erro));
        QCOMPARE(lerArquivo(exe()), ExeAntigo);
        QVERIFY(!QFile::exists(backup()));
        QCOMPARE(QDir(programa.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"BrimoPosto"});
        QVERIFY(!QFile::exists(QFileInfo(programa.path()).dir().filePath("fora.txt")));
        QCOMPARE(versaoLocal(), QString("1.0.0.0"));
    }
};

QTEST_MAIN(TstAtualizacao)
#include "tst_atualizacao.moc"
