// The version check and the download-and-install through the service core and the
// update class, without a window: a real SQLite station database, a real brimo-rest
// as the central update server and a real FTP server, all on loopback.
#include "tests/suporte/AmbientePrograma.h"
#include "tests/suporte/AtualizacaoTeste.h"
#include "tests/suporte/PostoTeste.h"
#include "tests/suporte/ServidorRestTeste.h"

#include "app/uFormDownload.h"
#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Plataforma.h"
#include "service/ServicoPosto.h"
#include "update/AtualizacaoPrograma.h"
#include "update/NumeroVersao.h"
#include "update/udmAtualiza.h"

#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {

// The update server's account, kept apart from the FTP account below; verificacao checks that
// neither password ever shows in the status log.
const QString Usuario = QStringLiteral("central");
const QString Senha = QStringLiteral("s3nh@;central");
// The FTP account that contaFtp writes into the central FTP table and that both FTP servers
// accept.
const QString UsuarioFtp = QStringLiteral("ftpposto");
const QString SenhaFtp = QStringLiteral("s3nh@ftp");
// The executable's contents before and after an install; the tests tell the two apart by reading
// exe() and backup().
const QByteArray ExeAntigo = QByteArrayLiteral("executável antigo");
const QByteArray ExeNovo = QByteArrayLiteral("executável novo");
// The notice that ends a successful install, sent to avisar or, when avisar is null, written to
// the status log after " - ".
const QString Concluida = QStringLiteral("Atualização concluída com sucesso. A aplicação será reiniciada.");

// One status-log line reduced to what the tests compare, so QCOMPARE can take whole lists of them.
struct Linha {
    QString texto;
    LogTela::Cor cor;
    bool operator==(const Linha& o) const { return texto == o.texto && cor == o.cor; }
};

// The status log's lines, time stamps cut off.
QList<Linha> linhas(const LogTela& log)
{
    // Dropping the first 19 characters of each line leaves the text starting at " - ", which is
    // how the expected lines below are written.
    QList<Linha> r;
    for (const LogTela::Linha& l : log.conteudo())
        r.append({l.texto.mid(19), l.cor});
    return r;
}

// Expected lines of a check: Verificando always comes first, then either Nova or NaoHa, or an
// error line.
const Linha Verificando{QStringLiteral(" - Verificando Atualização da Aplicação..."), LogTela::Azul};
const Linha Nova{QStringLiteral(" - Nova Versão da Aplicação Disponível..."), LogTela::Azul};
const Linha NaoHa{QStringLiteral(" - Não Há Atualização Disponível..."), LogTela::Azul};

// The real FTP server of scripts/servidor_ftp.py holding the archive after its first
// block until the file 'portao' exists (the signature goes through): a download that
// cannot end before the test lets it.
class ServidorFtpRetido : public ServidorProcessoTeste {
public:
    // The embedded Python wraps only files whose name ends in "BrimoPosto.rar". Its read lets the
    // first block through, because the byte count starts at 0, then polls every 20 ms until the
    // gate file exists. use_sendfile is turned off so the transfer goes through that read.
    // sys.argv is rebuilt so servidor_ftp.main sees the root and user as if the script had been
    // run directly. Unlike ServidorFtpTeste, no BRIMO_FTP_OCIOSO is set.
    void iniciar(const QString& raiz, const QString& portao)
    {
        static const char* codigo = R"(
import os, sys, time
sys.path.insert(0, os.environ["BRIMO_SCRIPTS"])
import servidor_ftp
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
portao = os.environ["BRIMO_PORTAO"]
class Retido:
    def __init__(self, f):
        self._f, self._lidos = f, 0
    def read(self, n=-1):
        while self._lidos > 0 and not os.path.exists(portao):
            time.sleep(0.02)
        d = self._f.read(n)
        self._lidos += len(d)
        return d
    def __getattr__(self, nome):
        return getattr(self._f, nome)
class Sistema(AbstractedFS):
    def open(self, arquivo, modo):
        f = super().open(arquivo, modo)
        return Retido(f) if arquivo.endswith("BrimoPosto.rar") else f
FTPHandler.abstracted_fs = Sistema
FTPHandler.use_sendfile = False
sys.argv = ["servidor_ftp.py"] + sys.argv[1:]
servidor_ftp.main()
)";
        // BRIMO_SCRIPTS lets the code import servidor_ftp, and BRIMO_PORTAO names the gate file
        // the held read waits for.
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert("BRIMO_FTP_SENHA", SenhaFtp);
        amb.insert("BRIMO_SCRIPTS", BRIMO_SOURCE_DIR "/scripts");
        amb.insert("BRIMO_PORTAO", portao);
        iniciarProcesso(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(codigo), raiz, UsuarioFtp},
                        amb, "ftp");
    }
};

}

// QTest columns and QFETCH of these list types need them registered as metatypes.
Q_DECLARE_METATYPE(QList<Linha>)
Q_DECLARE_METATYPE(QList<Entrada>)

class TstAtualizacao : public QObject {
    Q_OBJECT

    std::unique_ptr<PostoTeste> posto;
    // Made once for the whole class: initTestCase fills it, and the central database, the
    // publisher key and the FTP root survive from test to test.
    QTemporaryDir central;  // central database, FTP root, publisher's key
    // Emptied and refilled with the old executable by every init.
    QTemporaryDir programa; // the executable's folder
    // Central update server and FTP server, started once in initTestCase and shared by every test.
    ServidorRestTeste rest;
    ServidorFtpTeste ftp;
    // Public half of the key pair whose secret half signs every archive; configurar writes it into
    // the station config.
    QByteArray chavePublica;
    // Rebuilt by every init. a is built with *servico and *d, so cleanup resets a before either of
    // them.
    std::unique_ptr<ServicoPosto> servico;
    std::unique_ptr<TdmAtualiza> d;
    // The update under test, recreated by criarAtualizacao; some tests replace it mid-test to
    // stand for a restarted program.
    std::unique_ptr<AtualizacaoPrograma> a;
    // What reached the operator: error dialogs, notices, questions asked.
    QStringList erros;
    // Notices shown with an OK button; empty when a test sets avisar to null.
    QStringList avisos;
    // How many times confirmar ran; resposta is what it answers. init resets both.
    int perguntas = 0;
    bool resposta = true;

    // Paths inside the temporary folders: the central database, the publisher's secret key, the
    // archive as the FTP server serves it, and the installed executable with its backup.
    QString centralDb() const { return central.filePath("central.db"); }
    QString chaveSecreta() const { return central.filePath("publicador.chave"); }
    QString remoto() const { return central.filePath("ftp/atualizacao/BrimoPosto.rar"); }
    QString exe() const { return programa.filePath("BrimoPosto"); }
    QString backup() const { return programa.filePath("BrimoPosto_Backup"); }

    // Writes one value into section ATUALIZACAO of the station's ConfigGeral.ini, passed through
    // Cifra::Crypt with "C" as it is stored.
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
    // Runs SQL on the central database file that the shared brimo-rest serves, so the next check
    // sees the change.
    void central_(const QString& sql)
    {
        criarBanco(centralDb(), sql.toUtf8().constData());
    }
    // Leaves exactly one published version, replacing whatever was there.
    void publicar(const QString& versao)
    {
        central_(QString("delete from VERSOES; insert into VERSOES values ('BrimoPosto', '%1');").arg(versao));
    }
    // Replaces the single FTP row; endereco is "host:port", and a wrong port or password stands
    // for a server or account the station cannot reach.
    void contaFtp(const QString& endereco, const QString& senha = SenhaFtp)
    {
        central_(QString("delete from FTP; insert into FTP values ('%1', '%2', '%3');").arg(endereco, UsuarioFtp, senha));
    }
    // A signed archive for 'versao' on the FTP server.
    void arquivoAssinado(const QString& versao, const QList<Entrada>& entradas)
    {
        // The signature is made after the archive is written and binds the version, so the archive
        // must be re-signed whenever its entries change.
        criarArquivoAtualizacao(remoto(), entradas);
        assinar(chaveSecreta(), remoto(), versao);
    }
    QString versaoLocal()
    {
        // The version the station records for itself after a check or an install.
        return posto->consultar("select VERSAO from VERSOES where APP = 'BrimoPosto'").campoTexto("VERSAO");
    }
    // Hidden ".atualizacao-*" entries left in the program folder; after an install ends, they must
    // all be gone.
    QStringList sobras() const
    {
        return QDir(programa.path()).entryList({".atualizacao-*"}, QDir::AllEntries | QDir::Hidden);
    }
    // The update of the program in 'programa', as a started program has it.
    void criarAtualizacao()
    {
        // supervisionado, confirmar, mostrarErro and avisar are set before any check, so every
        // dialog lands in the counters and lists above instead of on screen.
        a = std::make_unique<AtualizacaoPrograma>(*servico, *d);
        a->supervisionado = true;  // no successor is started: the exit code asks for it
        a->confirmar = [this] {
            ++perguntas;
            return resposta;
        };
        a->mostrarErro = [this](const QString& t) { erros << t; };
        a->avisar = [this](const QString& t) { avisos << t; };
    }
    // The check; returns the error dialogs it opened.
    QStringList verificar()
    {
        // Cleared first, so only the dialogs of this check are returned.
        erros.clear();
        a->VerificarAtualizacao();
        return erros;
    }
    // The update button, up to its end (installed or not).
    void atualizar()
    {
        // The click only starts the work; the wait lasts until ocupada is false, whether the
        // install succeeded or failed.
        a->btnAtualizaClick();
        QTRY_VERIFY_WITH_TIMEOUT(!a->ocupada(), 60000);
    }

private slots:
    // The environment is set before any ServicoPosto is built. It gives the service a free command
    // port and 100 ms cycles so cicloDuranteODownload sees ticks during its download. The central
    // schema comes from central.sql, and the servers start only after the key and the database
    // exist.
    void initTestCase()
    {
        // A port of its own and short cycles for the test that starts the service.
        qputenv("BRIMO_PORTA_COMANDOS", QByteArray::number(portaLivre()));
        qputenv("BRIMO_INTERVALO_CICLO_MS", "100");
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
        // Removing and recreating the folder drops the previous test's executable, backup and
        // leftovers.
        QDir(programa.path()).removeRecursively();
        QDir().mkpath(programa.path());
        gravarArquivo(exe(), ExeAntigo);
        arquivoAssinado("1.0.0.1", {{"BrimoPosto", ExeNovo}});

        // The update data module looks for the executable in the temporary program folder instead
        // of the real one.
        servico = std::make_unique<ServicoPosto>(posto->dm);
        d = std::make_unique<TdmAtualiza>(posto->dm);
        d->pastaExecutavel = programa.path();
        d->nomeExecutavel = "BrimoPosto";
        erros.clear();
        avisos.clear();
        perguntas = 0;
        resposta = true;
        criarAtualizacao();
    }

    // a goes first because it refers to servico and d. A running service is stopped before it is
    // destroyed.
    void cleanup()
    {
        a.reset();
        if (servico && servico->estado() != ServicoPosto::Estado::Parado)
            servico->PararParaEncerrar();
        d.reset();
        servico.reset();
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
        // The first parts decide: 4294967295 > 4294967294. The ".9" never gets compared.
        QTest::newRow("maior parte de 32 bits") << "4294967295" << "4294967294.9" << 1;
        QTest::newRow("letra conta 0") << "1.0.a.1" << "0" << 0;
        QTest::newRow("letra mais velha que tudo") << "1.0.0.b" << "0.0.0.1" << -1;
        QTest::newRow("vazio conta 0") << "" << "0.0" << 0;
        QTest::newRow("parte vazia conta 0") << "1..2" << "0" << 0;
        QTest::newRow("sinal conta 0") << "1.+2" << "0" << 0;
        QTest::newRow("além de 32 bits conta 0") << "1.4294967296" << "0" << 0;
    }
    // The first compare maps the sign straight to ordem. The second swaps the operands and flips
    // the sign, so a non-symmetric comparison fails either way.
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
        // caso picks a fault to set up before the check; local and online are the two version rows
        // being compared.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("local");    // station row before the check ("" none)
        QTest::addColumn<QString>("online");   // central row ("" none)
        QTest::addColumn<QList<Linha>>("esperado");
        QTest::addColumn<QString>("dialogo");
        QTest::addColumn<bool>("botao");
        // An error line's text goes on with the reason, so only its start is listed here.
        const Linha semServidor{" - Não foi possivel conectar ao Servidor de Atualização...", LogTela::Vermelho};
        const Linha semFtp{" - Não foi possivel conectar ao Servidor de FTP...", LogTela::Vermelho};
        QTest::newRow("primeira execução, 1.0.0.1 publicada")
            << "" << "" << "1.0.0.1" << QList<Linha>{Verificando, Nova} << "" << true;
        QTest::newRow("primeira execução, 1.0.0.0 publicada")
            << "" << "" << "1.0.0.0" << QList<Linha>{Verificando, NaoHa} << "" << false;
        QTest::newRow("1.0.10.0 mais velha que 1.1.0.0")
            << "" << "1.1.0.0" << "1.0.10.0" << QList<Linha>{Verificando, NaoHa} << "" << false;
        QTest::newRow("10.0.0.0 mais nova que 9.9.9")
            << "" << "9.9.9" << "10.0.0.0" << QList<Linha>{Verificando, Nova} << "" << true;
        // "1.0.0.b" reads as 0, which is not newer than the station's 1.0.0.0.
        QTest::newRow("versão com letra conta 0")
            << "" << "1.0.0.0" << "1.0.0.b" << QList<Linha>{Verificando, NaoHa} << "" << false;
        // With no published row, the check opens one error dialog but still logs NaoHa.
        QTest::newRow("sem versão publicada")
            << "" << "1.0.0.0" << "" << QList<Linha>{Verificando, NaoHa}
            << "Sem versão online para esta aplicação" << false;
        QTest::newRow("não configurado")
            << "sem configuração" << "" << "1.0.0.1"
            << QList<Linha>{Verificando,
                            {" - Servidor de Atualização não configurado (ConfigGeral.ini, seção ATUALIZACAO)...", LogTela::Azul}}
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
            << QList<Linha>{Verificando, {" - Erro ao Verificar Atualização: ", LogTela::Vermelho}} << "" << false;
    }
    void verificacao()
    {
        QFETCH(QString, caso);
        QFETCH(QString, local);
        QFETCH(QString, online);
        QFETCH(QList<Linha>, esperado);
        QFETCH(QString, dialogo);
        QFETCH(bool, botao);

        // The station row is inserted for this computer's name.
        if (!local.isEmpty())
            posto->executar(QString("insert into VERSOES (APP, VERSAO, ESTACAO) values ('BrimoPosto', '%1', '%2')")
                                .arg(local, Plataforma::nomeComputador()));
        if (online.isEmpty())
            central_("delete from VERSOES;");
        else
            publicar(online);
        // An empty SERVIDOR value, written without encryption, means the update server is not
        // configured.
        if (caso == "sem configuração")
            ArquivoIni(posto->pasta.filePath("ConfigGeral.ini")).gravarTexto("ATUALIZACAO", "SERVIDOR", "");
        if (caso == "servidor fora")
            configurar(portaLivre());
        if (caso == "senha errada")
            configurar(rest.porta, "outra");
        if (caso == "ftp fora")
            contaFtp(QString("127.0.0.1:%1").arg(portaLivre()));
        if (caso == "ftp senha errada")
            contaFtp(QString("127.0.0.1:%1").arg(ftp.porta), "errada");
        // Renaming the FTP table makes the central server fail the lookup. It is renamed back
        // right after the check, because the next init's contaFtp deletes from FTP.
        if (caso == "sem tabela FTP")
            central_("alter table FTP rename to FTP_X;");

        QSignalSpy nova(a.get(), &AtualizacaoPrograma::novaVersao);
        // The check of a start goes through the service's hook.
        QVERIFY(servico->verificarAtualizacao);
        // The check runs through the same hook the service calls when it starts; the QVERIFY makes
        // sure that hook is set.
        servico->verificarAtualizacao();
        if (caso == "sem tabela FTP")
            central_("alter table FTP_X rename to FTP;");
        QCOMPARE(erros, dialogo.isEmpty() ? QStringList{} : QStringList{dialogo});
        // Each line begins with the expected text (an error line goes on with the reason).
        const QList<Linha> vistasLog = linhas(servico->logStatus);
        // Count first, then each line by prefix and color.
        QCOMPARE(vistasLog.size(), esperado.size());
        for (qsizetype i = 0; i < esperado.size(); ++i) {
            QVERIFY2(vistasLog[i].texto.startsWith(esperado[i].texto), qPrintable(vistasLog[i].texto));
            QCOMPARE(vistasLog[i].cor, esperado[i].cor);
        }
        // novaVersao fires once only when a newer version was found, and the button flag agrees
        // with it.
        QCOMPARE(nova.count(), botao ? 1 : 0);
        QCOMPARE(a->novaVersaoEncontrada(), botao);
        // Nothing secret reaches the screen.
        QVERIFY(!servico->logStatus.texto().contains(SenhaFtp));
        QVERIFY(!servico->logStatus.texto().contains(Senha));
        // Without --atualizar a check never installs by itself.
        QCoreApplication::processEvents();
        QCOMPARE(perguntas, 0);
        QVERIFY(!QFile::exists(TdmAtualiza::arquivoAtualizacao()));
    }

    void primeiraExecucaoGravaVersaoLocal()
    {
        verificar();
        Consulta& c = posto->consultar("select * from VERSOES");
        QCOMPARE(c.campoTexto("APP"), QString("BrimoPosto"));
        QCOMPARE(c.campoTexto("VERSAO"), QString("1.0.0.0"));
        QCOMPARE(c.campoTexto("ESTACAO"), Plataforma::nomeComputador());
        QCOMPARE(c.campoDataHora("DATA_VERSAO"), QDateTime(QDate::currentDate(), QTime(0, 0)));
        QCOMPARE(c.campoDataHora("DATA_ATUALIZACAO"), QDateTime(QDate::currentDate(), QTime(0, 0)));
        // A later check finds the row and adds none.
        verificar();
        QCOMPARE(posto->contar("VERSOES"), qint64(1));
    }

    // Once a new version has been seen, publishing an older one and checking again does not hide
    // the button.
    void botaoFicaVisivel()
    {
        verificar();
        QVERIFY(a->novaVersaoEncontrada());
        publicar("1.0.0.0");
        verificar();
        QVERIFY(a->novaVersaoEncontrada());
    }

    void atualizacaoCompletaESegunda()
    {
        // Every entry sits under "programa/", yet the checks below find the executable and
        // LEIAME.txt directly in the program folder.
        arquivoAssinado("1.0.0.1", {{"programa/", {}, {}, true},
                                    {"programa/BrimoPosto", ExeNovo},
                                    {"programa/LEIAME.txt", "versão 1"}});
        verificar();
        QVERIFY(a->novaVersaoEncontrada());
        QSignalSpy status(a.get(), &AtualizacaoPrograma::status);
        QSignalSpy andamento(a.get(), &AtualizacaoPrograma::emAndamento);
        QSignalSpy fimDownload(a.get(), &AtualizacaoPrograma::downloadTerminado);
        QSignalSpy encerramento(servico.get(), &ServicoPosto::encerramentoPedido);
        atualizar();
        QCOMPARE(perguntas, 1);
        QCOMPARE(erros, QStringList{});
        QCOMPARE(avisos, QStringList{Concluida});
        QCOMPARE(fimDownload.count(), 1);
        QStringList textos;
        for (const QList<QVariant>& s : status)
            textos << s[0].toString();
        // The status texts begin with the download and end with the three steps after it, in this
        // order.
        QCOMPARE(textos.first(), QString("Iniciando Download..."));
        QVERIFY(textos.contains("Finalizado o Download..."));
        QCOMPARE(textos.mid(textos.indexOf("Finalizado o Download...")),
                 (QStringList{"Finalizado o Download...", "Trocando Executável...", "Atualização Finalizada..."}));
        // Only the true is emitted: the program ends after a successful install, so the button is
        // never given back.
        QCOMPARE(andamento.count(), 1);
        QCOMPARE(andamento[0][0].toBool(), true);
        // Supervised: the supervisor restarts the program, asked by the exit code.
        QCOMPARE(servico->codigoSaida, AtualizacaoPrograma::CodigoReiniciar);
        QCOMPARE(encerramento.count(), 1);
        QVERIFY(!QFile::exists(TdmAtualiza::arquivoAtualizacao()));

        // The new executable replaces the old one and keeps an executable mode; the old one stays
        // as the backup.
        QCOMPARE(lerArquivo(exe()), ExeNovo);
        QVERIFY(QFileInfo(exe()).isExecutable());
        QCOMPARE(lerArquivo(backup()), ExeAntigo);
        QCOMPARE(lerArquivo(programa.filePath("LEIAME.txt")), QByteArray("versão 1"));
        QCOMPARE(sobras(), QStringList{});
        QCOMPARE(versaoLocal(), QString("1.0.0.1"));
        // The program ends: nothing more starts.
        a->btnAtualizaClick();
        QVERIFY(!a->ocupada());
        QCOMPARE(perguntas, 1);

        // The next version, by the restarted program: the old archive and backup are replaced.
        gravarArquivo(TdmAtualiza::arquivoAtualizacao(), "sobra de um download antigo");
        a.reset();
        criarAtualizacao();
        // With avisar null, the notice is expected as the last status-log line instead.
        a->avisar = nullptr;  // no display: the notice goes to the status log
        const QByteArray exe2 = "executável 2";
        // This archive has no enclosing folder; the second install must replace both files and
        // make the first new executable the backup.
        arquivoAssinado("1.0.10.2", {{"BrimoPosto", exe2}, {"LEIAME.txt", "versão 2"}});
        publicar("1.0.10.2");
        verificar();
        atualizar();
        QCOMPARE(erros, QStringList{});
        QCOMPARE(linhas(servico->logStatus).last(), (Linha{" - " + Concluida, LogTela::Azul}));
        QCOMPARE(lerArquivo(exe()), exe2);
        QCOMPARE(lerArquivo(backup()), ExeNovo);
        QCOMPARE(lerArquivo(programa.filePath("LEIAME.txt")), QByteArray("versão 2"));
        QCOMPARE(versaoLocal(), QString("1.0.10.2"));
        QCOMPARE(sobras(), QStringList{});
    }

    // "NÃO", or no display to ask on: nothing happens.
    void semConfirmacaoNadaAcontece_data()
    {
        QTest::addColumn<bool>("tela");
        QTest::newRow("resposta NÃO") << true;
        QTest::newRow("sem tela") << false;
    }
    // Either confirmar returns false, or there is no confirmar at all; in both cases nothing is
    // downloaded and the executable is untouched.
    void semConfirmacaoNadaAcontece()
    {
        QFETCH(bool, tela);
        QVERIFY(AtualizacaoPrograma::textoPergunta().startsWith("Existe uma Nova versão do sistema disponível."));
        verificar();
        resposta = false;
        if (!tela)
            a->confirmar = nullptr;
        QSignalSpy iniciado(a.get(), &AtualizacaoPrograma::downloadIniciado);
        QSignalSpy andamento(a.get(), &AtualizacaoPrograma::emAndamento);
        a->btnAtualizaClick();
        QCOMPARE(perguntas, tela ? 1 : 0);
        QVERIFY(!a->ocupada());
        QCOMPARE(iniciado.count(), 0);
        QCOMPARE(andamento.count(), 0);
        QVERIFY(!QFile::exists(TdmAtualiza::arquivoAtualizacao()));
        QCOMPARE(lerArquivo(exe()), ExeAntigo);
        QCOMPARE(servico->codigoSaida, 0);
    }

    void janelaDeDownloadFechaComEsc()
    {
        // QPointer becomes null once the window is deleted, so the QTRY shows that Esc both closes
        // the window and frees it.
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
        // A server of its own whose idle limit is 1 s, so the connection left by the check is
        // dropped before the click.
        ServidorFtpTeste apressado;
        apressado.iniciar(central.filePath("ftp"), UsuarioFtp, SenhaFtp, 1);
        contaFtp(QString("127.0.0.1:%1").arg(apressado.porta));
        verificar();
        QVERIFY(a->novaVersaoEncontrada());
        // 2.5 s exceeds the server's 1 s idle limit.
        QTest::qWait(2500);
        atualizar();
        QCOMPARE(erros, QStringList{});
        QCOMPARE(lerArquivo(exe()), ExeNovo);
    }

    // The progress as the signals tell it, and the download window they drive.
    void progressoEmMB()
    {
        // Drives the data module's FTP callbacks directly, with no transfer, to check the signals
        // and the window's label and bar.
        auto* janela = new TFormDownload;
        connect(a.get(), &AtualizacaoPrograma::status, janela, &TFormDownload::status);
        connect(a.get(), &AtualizacaoPrograma::progresso, janela, &TFormDownload::progresso);
        connect(a.get(), &AtualizacaoPrograma::downloadTerminado, janela, &TFormDownload::downloadTerminado);
        QSignalSpy progresso(a.get(), &AtualizacaoPrograma::progresso);
        // Worked numbers: 1536 KiB of 4 MiB is 1.5 MB and 37.5 %, shown as "1,500 MB - 38%".
        d->FnTamanhoTotal = 4 * 1024 * 1024;
        d->IdFTP1WorkBegin();
        QVERIFY(janela->ProgressDownload->isVisibleTo(janela));
        d->IdFTP1Work(1536 * 1024);
        QCOMPARE(janela->Label1->text(), QString("Baixando 1,500 MB - 38%"));
        // WorkBegin emits one progress signal and Work a second one, so the Work values are at
        // index 1.
        QCOMPARE(progresso.count(), 2);
        QCOMPARE(progresso[1], (QList<QVariant>{qint64(1536 * 1024), qint64(4 * 1024 * 1024)}));
        QCOMPARE(janela->ProgressDownload->maximum(), 4 * 1024 * 1024);
        QCOMPARE(janela->ProgressDownload->value(), 1536 * 1024);
        d->IdFTP1WorkEnd();
        QVERIFY(!janela->ProgressDownload->isVisibleTo(janela));
        QCOMPARE(janela->Label1->text(), QString("Finalizado o Download..."));
        delete janela;
    }

    // The rows come from linhasAssinaturaRecusada, each a caso and the reason the error must
    // mention.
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
        // The signature, key or config is spoiled after the check, so the check still finds the
        // version and only the download fails.
        estragarAssinatura(caso, remoto(), chaveSecreta(), posto->pasta.filePath("ConfigGeral.ini"));

        QSignalSpy andamento(a.get(), &AtualizacaoPrograma::emAndamento);
        atualizar();
        QCOMPARE(erros.size(), 1);
        QVERIFY2(erros[0].startsWith("Erro ao baixar a atualização: ") && erros[0].contains(motivo),
                 qPrintable(erros[0]));
        QVERIFY(linhasDoLog().contains(" - " + erros[0]));
        // The button comes back for another try.
        QCOMPARE(andamento.count(), 2);
        QCOMPARE(andamento[1][0].toBool(), false);
        QVERIFY(!QFile::exists(TdmAtualiza::arquivoAtualizacao()));
        QCOMPARE(lerArquivo(exe()), ExeAntigo);
        QVERIFY(!QFile::exists(backup()));
        QCOMPARE(versaoLocal(), QString("1.0.0.0"));
        QCOMPARE(servico->codigoSaida, 0);
        QCOMPARE(avisos, QStringList{});
    }

    // Each row holds an entry the install must refuse; the motivo text must appear in the error.
    void arquivoRecusado_data()
    {
        QTest::addColumn<QList<Entrada>>("entradas");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("entrada ../")
            << QList<Entrada>{{"BrimoPosto", ExeNovo}, {"../fora.txt", "x"}} << "\"..\"";
        QTest::newRow("sem o executável") << QList<Entrada>{{"outro", ExeNovo}} << "não contém o executável";
        // An entry with alvo set is written as a symbolic link.
        QTest::newRow("link simbólico")
            << QList<Entrada>{{"BrimoPosto", ExeNovo}, {"senhas", {}, "/etc/shadow"}} << "não é um arquivo comum";
        QTest::newRow("caminho absoluto")
            << QList<Entrada>{{"BrimoPosto", ExeNovo}, {"/tmp/fora.txt", "x"}} << "caminho absoluto";
        // Two entries whose last part is the executable's name.
        QTest::newRow("nome repetido")
            << QList<Entrada>{{"a/BrimoPosto", ExeNovo}, {"b/BrimoPosto", "outro"}} << "repetido";
    }
    void arquivoRecusado()
    {
        QFETCH(QList<Entrada>, entradas);
        QFETCH(QString, motivo);
        arquivoAssinado("1.0.0.1", entradas);
        verificar();
        atualizar();
        QCOMPARE(erros.size(), 1);
        QVERIFY2(erros[0].startsWith("Erro ao instalar a atualização: ") && erros[0].contains(motivo),
                 qPrintable(erros[0]));
        QVERIFY(linhasDoLog().contains(" - " + erros[0]));
        QCOMPARE(lerArquivo(exe()), ExeAntigo);
        QVERIFY(!QFile::exists(backup()));
        // A refused archive leaves nothing behind: no backup, no leftovers, and no fora.txt beside
        // the program folder.
        QCOMPARE(QDir(programa.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"BrimoPosto"});
        QVERIFY(!QFile::exists(QFileInfo(programa.path()).dir().filePath("fora.txt")));
        QCOMPARE(versaoLocal(), QString("1.0.0.0"));
        QCOMPARE(servico->codigoSaida, 0);
    }

    // With --atualizar a start that finds a new version installs it once the start has
    // returned; the poll timer goes on during the download, and a second click or
    // check meanwhile does nothing.
    void cicloDuranteODownload()
    {
        // A second brimo-rest, serving the station database, lets the service start and run its
        // cycles.
        ServidorRestTeste portao;
        portao.iniciar(posto->pasta.filePath("posto.db"), Usuario, Senha);
        posto->gravarDados(portao.porta, Usuario, Senha);
        ArquivoIni(posto->pasta.filePath("ConfigGeral.ini")).gravarTexto("POSTO", "CONCENTRADOR", "1");
        // The gate file of the held server. It is removed first so the transfer waits until the
        // cycle handler creates it.
        const QString liberado = central.filePath("liberado");
        QFile::remove(liberado);
        ServidorFtpRetido retido;
        retido.iniciar(central.filePath("ftp"), liberado);
        contaFtp(QString("127.0.0.1:%1").arg(retido.porta));
        // Larger than one block of the server, so the transfer waits for the test.
        QByteArray grande(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(grande.data()), grande.size() / 4);
        arquivoAssinado("1.0.0.1", {{"BrimoPosto", grande}});

        // With atualizarSemPerguntar set, nothing is asked: perguntas must stay 0.
        a->atualizarSemPerguntar = true;
        QSignalSpy iniciado(a.get(), &AtualizacaoPrograma::downloadIniciado);
        int ciclos = 0;
        int ciclosNoFim = -1;
        int iniciadosNoCiclo = -1;
        qsizetype linhasAntes = -1, linhasDepois = -1;
        // On the first tick with the held download running, this records the log length, clicks
        // again and checks again. Both must do nothing: no new download and no new log lines. Then
        // it creates the gate file so the transfer finishes.
        connect(servico.get(), &ServicoPosto::cicloConcluido, this, [&] {
            ++ciclos;
            // The first tick while the held download runs.
            if (iniciadosNoCiclo < 0 && iniciado.count() == 1 && a->ocupada()) {
                linhasAntes = servico->logStatus.linhas();
                a->btnAtualizaClick();
                a->VerificarAtualizacao();
                linhasDepois = servico->logStatus.linhas();
                iniciadosNoCiclo = int(iniciado.count());
                gravarArquivo(liberado, {});
            }
        });
        // ciclosNoFim >= 1 later shows that cycles kept running while the download was held.
        connect(a.get(), &AtualizacaoPrograma::downloadTerminado, this, [&] { ciclosNoFim = ciclos; });

        servico->btnIniciarClick();
        QVERIFY(servico->rodando());
        QVERIFY(linhas(servico->logStatus).contains(Nova));
        // The install starts only after btnIniciarClick has returned, so no download has begun
        // yet.
        QCOMPARE(iniciado.count(), 0);  // not inside the start
        QVERIFY(iniciado.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!a->ocupada(), 60000);

        QVERIFY(ciclosNoFim >= 1);
        QCOMPARE(iniciadosNoCiclo, 1);
        QCOMPARE(linhasDepois, linhasAntes);
        QCOMPARE(perguntas, 0);
        QCOMPARE(erros, QStringList{});
        QCOMPARE(avisos, QStringList{});  // with --atualizar nobody may be there to press "OK"
        QCOMPARE(linhas(servico->logStatus).last(), (Linha{" - " + Concluida, LogTela::Azul}));
        QCOMPARE(lerArquivo(exe()), grande);
        QCOMPARE(servico->codigoSaida, AtualizacaoPrograma::CodigoReiniciar);
    }

    // The program's end while the transfer is held: neither a hang nor an install, and
    // the partial archive is gone.
    void encerramentoDuranteODownload_data()
    {
        QTest::addColumn<bool>("destruir");
        QTest::newRow("encerramento pedido") << false;
        QTest::newRow("fim do programa") << true;
    }
    void encerramentoDuranteODownload()
    {
        QFETCH(bool, destruir);
        // Only the cancel can end the held transfer early.
        d->IdFTP1.tempoParadoS = 3600;
        ServidorFtpRetido retido;
        // The gate file is never created, so the transfer stays held after the first block.
        retido.iniciar(central.filePath("ftp"), central.filePath("nunca"));
        contaFtp(QString("127.0.0.1:%1").arg(retido.porta));
        arquivoAssinado("1.0.0.1", {{"BrimoPosto", QByteArray(1024 * 1024, 'x') + ExeNovo}});
        verificar();
        QSignalSpy progresso(a.get(), &AtualizacaoPrograma::progresso);
        a->btnAtualizaClick();
        // The first block arrived: the server holds the rest.
        QTRY_VERIFY_WITH_TIMEOUT(!progresso.isEmpty() && progresso.last()[0].toLongLong() > 0, 30000);
        // Either the update object is destroyed mid-transfer, or the service is told to end and
        // the update must go idle, after which a click starts nothing.
        if (destruir) {
            a.reset();
        } else {
            servico->encerrar();
            QTRY_VERIFY_WITH_TIMEOUT(!a->ocupada(), 30000);
            a->btnAtualizaClick();
            QVERIFY(!a->ocupada());
        }
        // Both ways, the partial archive is deleted and the old executable, version and exit code
        // are left as they were.
        QVERIFY(!QFile::exists(TdmAtualiza::arquivoAtualizacao()));
        QCOMPARE(erros, QStringList{});
        QCOMPARE(lerArquivo(exe()), ExeAntigo);
        QVERIFY(!QFile::exists(backup()));
        QCOMPARE(versaoLocal(), QString("1.0.0.0"));
        QCOMPARE(servico->codigoSaida, 0);
    }
};

// QTEST_MAIN rather than the GUI-less form, because some tests create and show TFormDownload
// windows.
QTEST_MAIN(TstAtualizacao)
#include "tst_atualizacao.moc"
