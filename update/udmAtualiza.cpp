/*
 * Backs the update flow with the update server, FTP and version-query state. carregarServidor
 * fills the REST client from enciphered settings, ConectarAoServidorFTP reads the FTP account from
 * that server, and the two version queries set the station's VERSOES row against the central one.
 * BaixarAtualizacao, DescompactarAtualizacao and AtualizarNumeroVersao then fetch, install and
 * record the new version in that order. sqlVerVersaoOn, filled by ObterNumeroVersaoFTP, is the
 * shared state the later steps read for the application name and version. Failures reach the
 * optional mostrarErro callback or leave as exceptions, and download progress goes out as signals.
 */
#include "update/udmAtualiza.h"

#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"
#include "station/uDM.h"
#include "update/AssinaturaAtualizacao.h"
#include "update/EspacoLivre.h"
#include "update/InstalacaoAtualizacao.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

const QString Secao = QStringLiteral("ATUALIZACAO");
const QString Remoto = QStringLiteral("atualizacao/BrimoPosto.rar");
const QString RemotoAssinatura = QStringLiteral("atualizacao/BrimoPosto.rar.sig");
constexpr int PortaPadrao = 8083;
constexpr int TamanhoMaximoPadraoMB = 200;

// Opens ConfigGeral.ini in the station folder on every call, so edits take effect without a
// restart, and passes the stored text through Cifra::Crypt in mode "D".
QString lerCifrado(const QString& chave)
{
    const ArquivoIni ini(PastaPosto::arquivo(QStringLiteral("ConfigGeral.ini")));
    return Cifra::Crypt(QStringLiteral("D"), ini.lerTexto(Secao, chave));
}

}

TdmAtualiza::TdmAtualiza(Tdm& dm, QObject* parent)
    : QObject(parent),
      dm(dm),
      sqlVerVersaoLocal(dm.Conexao, QStringLiteral("sqlVerVersaoLocal")),
      sqlMudaVersaoLocal(dm.Conexao, QStringLiteral("sqlMudaVersaoLocal"))
{
    // Port used until carregarServidor reads one from the settings.
    RESTDataBase.porta = PortaPadrao;
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    pastaExecutavel = exe.absolutePath();
    nomeExecutavel = exe.fileName();
}

TdmAtualiza::~TdmAtualiza() = default;

QString TdmAtualiza::app() const
{
    // completeBaseName drops only the last suffix: "Posto.v2.exe" gives "Posto.v2".
    return QFileInfo(nomeExecutavel).completeBaseName();
}

QString TdmAtualiza::executavel() const
{
    return pastaExecutavel + QLatin1Char('/') + nomeExecutavel;
}

QString TdmAtualiza::nomeBackup() const
{
    const QFileInfo f(nomeExecutavel);
    const QString sufixo = f.suffix();
    // "App.exe" gives "App_Backup.exe". A name without suffix gives "App_Backup", with no trailing
    // dot.
    return f.completeBaseName() + QStringLiteral("_Backup") + (sufixo.isEmpty() ? QString() : QLatin1Char('.') + sufixo);
}

QString TdmAtualiza::arquivoAtualizacao()
{
    return PastaPosto::arquivo(QStringLiteral("BrimoPosto.rar"));
}

bool TdmAtualiza::carregarServidor()
{
    const QString servidor = lerCifrado(QStringLiteral("SERVIDOR"));
    // A blank or whitespace-only server counts as not set and leaves RESTDataBase untouched.
    if (servidor.trimmed().isEmpty())
        return false;
    const QString porta = lerCifrado(QStringLiteral("PORTA"));
    RESTDataBase.servidor = servidor;
    // A blank port falls back to 8083. Otherwise the text is read as an integer by Regional.
    RESTDataBase.porta = porta.trimmed().isEmpty() ? PortaPadrao : Regional::lerInteiro(porta);
    RESTDataBase.usuario = lerCifrado(QStringLiteral("API_U"));
    RESTDataBase.senha = lerCifrado(QStringLiteral("API_S"));
    return true;
}

QByteArray TdmAtualiza::chavePublica()
{
    return lerCifrado(QStringLiteral("CHAVE_PUBLICA")).toLatin1();
}

void TdmAtualiza::erro(const QString& texto)
{
    if (mostrarErro)
        mostrarErro(texto);
}

bool TdmAtualiza::ConectarAoServidorFTP()
{
    // The account comes from the central server on every call and stays in sqlTemp.
    sqlTemp = RESTDataBase.selecionar(QStringLiteral(" select * from FTP "));
    // Dropping an open session makes the new address and credentials apply.
    if (IdFTP1.conectado())
        IdFTP1.desconectar();
    const bool tem = !sqlTemp.vazio();
    // With no FTP row, empty address and credentials are set and conectar decides. Only Erro is
    // caught, so other exceptions leave this method.
    try {
        IdFTP1.definirEndereco(tem ? sqlTemp.valor(0, QStringLiteral("ENDERECO")).toString() : QString());
        IdFTP1.usuario = tem ? sqlTemp.valor(0, QStringLiteral("USUARIO")).toString() : QString();
        IdFTP1.senha = tem ? sqlTemp.valor(0, QStringLiteral("SENHA")).toString() : QString();
        IdFTP1.conectar();
        return true;
    } catch (const Erro&) {
        return false;
    }
}

NumeroVersao TdmAtualiza::ObterNumeroVersaoLocal()
{
    // The station lock is held through the select, the insert and the re-select, so they run as
    // one step against the shared connection.
    auto lk = dm.travar();
    auto selecionar = [this] {
        sqlVerVersaoLocal.fechar();
        sqlVerVersaoLocal.definirSql(QStringLiteral(" select * from VERSOES  where APP = :APP  and ESTACAO = :ESTACAO "));
        sqlVerVersaoLocal.texto(QStringLiteral("APP"), app());
        sqlVerVersaoLocal.texto(QStringLiteral("ESTACAO"), vNomeEstacao);
        sqlVerVersaoLocal.abrir();
    };
    selecionar();
    if (!sqlVerVersaoLocal.vazia())
        return NumeroVersao(sqlVerVersaoLocal.campoTexto(QStringLiteral("VERSAO")));
    try {
        const QDateTime hoje = Regional::soData(QDate::currentDate());
        sqlMudaVersaoLocal.fechar();
        sqlMudaVersaoLocal.definirSql(QStringLiteral(
            " insert into VERSOES (APP, VERSAO, DATA_VERSAO, DATA_ATUALIZACAO, ESTACAO)  values (:APP, :VERSAO, :DATA_VERSAO, :DATA_ATUALIZACAO, :ESTACAO) "));
        sqlMudaVersaoLocal.texto(QStringLiteral("APP"), app());
        sqlMudaVersaoLocal.texto(QStringLiteral("VERSAO"), QStringLiteral("1.0.0.0"));
        sqlMudaVersaoLocal.dataHora(QStringLiteral("DATA_VERSAO"), hoje);
        sqlMudaVersaoLocal.dataHora(QStringLiteral("DATA_ATUALIZACAO"), hoje);
        sqlMudaVersaoLocal.texto(QStringLiteral("ESTACAO"), vNomeEstacao);
        sqlMudaVersaoLocal.executar();
    } catch (const std::exception&) {
        // Released before the dialog so other users of the station connection are not held while
        // it is open.
        lk.unlock();  // the dialog waits for the operator
        erro(QStringLiteral("Erro ao Inserir Versão"));
        // An empty version reads as 0, below any real version.
        return {};
    }
    selecionar();
    return NumeroVersao(sqlVerVersaoLocal.campoTexto(QStringLiteral("VERSAO")));
}

NumeroVersao TdmAtualiza::ObterNumeroVersaoFTP()
{
    // Matched by APP only, with no station. The row is kept for pedidoDownload and
    // AtualizarNumeroVersao.
    sqlVerVersaoOn = RESTDataBase.selecionar(QStringLiteral(" select * from VERSOES  where APP = :APP "),
                                             {{QStringLiteral("APP"), app()}});
    if (!sqlVerVersaoOn.vazio())
        return NumeroVersao(sqlVerVersaoOn.valor(0, QStringLiteral("VERSAO")).toString());
    erro(QStringLiteral("Sem versão online para esta aplicação"));
    return {};
}

void TdmAtualiza::IdFTP1WorkBegin()
{
    emit progresso(0, FnTamanhoTotal);
}

void TdmAtualiza::IdFTP1Work(qint64 bytes)
{
    const double mb = double(bytes) / 1024 / 1024;
    // A zero total gives 0% instead of a division by zero. For example, 52428800 of 104857600
    // bytes shows "50.000 MB - 50%" in the station's number format.
    const double pct = FnTamanhoTotal > 0 ? double(bytes) * 100 / double(FnTamanhoTotal) : 0;
    emit progresso(bytes, FnTamanhoTotal);
    emit status(QStringLiteral("Baixando ") + Regional::formatarNumero(QStringLiteral("0.000"), mb)
                + QStringLiteral(" MB - ") + Regional::formatarNumero(QStringLiteral("0"), pct) + QLatin1Char('%'));
}

void TdmAtualiza::IdFTP1WorkEnd()
{
    emit downloadTerminado();
    emit status(QStringLiteral("Finalizado o Download..."));
}

// Takes settings and the last check's row into a copy, so the download reads neither the ini file
// nor sqlVerVersaoOn while it runs.
TdmAtualiza::Pedido TdmAtualiza::pedidoDownload() const
{
    Pedido p;
    p.tamanhoMaximoMB = tamanhoMaximoMB();
    p.chavePublica = chavePublica();
    p.temVersao = !sqlVerVersaoOn.vazio();
    if (p.temVersao) {
        p.app = sqlVerVersaoOn.valor(0, QStringLiteral("APP")).toString();
        p.versao = sqlVerVersaoOn.valor(0, QStringLiteral("VERSAO")).toString();
    }
    return p;
}

void TdmAtualiza::verificarAssinatura(const Pedido& pedido)
{
    if (!pedido.temVersao)
        throw Erro(QStringLiteral("Sem versão online para esta aplicação"));
    const QByteArray& chave = pedido.chavePublica;
    // The key is parsed before the signature is fetched, so a missing or bad key fails without a
    // network request.
    AssinaturaAtualizacao::lerChavePublica(chave);  // no key: refused before asking the server
    QByteArray assinatura;
    try {
        // The signature download is capped at 4096 bytes.
        assinatura = IdFTP1.baixarPequeno(RemotoAssinatura, 4096);
    } catch (const Erro& e) {
        throw Erro(QStringLiteral("Assinatura da atualização não encontrada: ") + e.mensagem());
    }
    AssinaturaAtualizacao::verificar(chave, pedido.app, pedido.versao, arquivoAtualizacao(), assinatura);
}

int TdmAtualiza::tamanhoMaximoMB()
{
    const ArquivoIni ini(PastaPosto::arquivo(QStringLiteral("ConfigGeral.ini")));
    const int mb = ini.lerInteiro(Secao, QStringLiteral("TAMANHO_MAXIMO_MB"), TamanhoMaximoPadraoMB);
    return mb > 0 ? mb : TamanhoMaximoPadraoMB;
}

void TdmAtualiza::verificarTamanho(qint64 tamanho, int maximoMB)
{
    // Widened to qint64 before multiplying: 200 MB becomes 209715200 bytes with no int overflow.
    const qint64 maximo = qint64(maximoMB) * 1024 * 1024;
    if (tamanho > maximo)
        throw Erro(QStringLiteral("O arquivo de atualização tem %1 bytes, acima do limite de %2 MB "
                                  "(ConfigGeral.ini [ATUALIZACAO] TAMANHO_MAXIMO_MB)")
                       .arg(tamanho)
                       .arg(maximoMB));
    // The whole remote size must fit in the station folder's free space.
    EspacoLivre::exigir(PastaPosto::caminho(), tamanho);
}

bool TdmAtualiza::BaixarAtualizacao(const Pedido& pedido, QString& erro)
{
    const QString local = arquivoAtualizacao();
    try {
        emit status(QStringLiteral("Baixando Atualização..."));
        // A leftover archive is removed first, so an old file is never verified or installed. If
        // it cannot be deleted, the download stops.
        if (QFile::exists(local) && !QFile::remove(local))
            throw Erro(QStringLiteral("Não foi possível apagar %1").arg(local));
        // The size is set before IdFTP1WorkBegin so the progress bar gets its maximum from the
        // start.
        FnTamanhoTotal = IdFTP1.tamanho(Remoto);
        verificarTamanho(FnTamanhoTotal, pedido.tamanhoMaximoMB);
        IdFTP1WorkBegin();
        IdFTP1.baixar(Remoto, local, [this](qint64 bytes) { IdFTP1Work(bytes); });
        IdFTP1WorkEnd();
        // Nothing is installed from an archive the publisher did not sign for this version.
        verificarAssinatura(pedido);
        return true;
    } catch (const std::exception& e) {
        // Every failure, a rejected signature included, deletes the partial or unverified archive.
        QFile::remove(local);
        erro = QStringLiteral("Erro ao baixar a atualização: ") + mensagemDe(e);
        return false;
    }
}

void TdmAtualiza::DescompactarAtualizacao()
{
    emit status(QStringLiteral("Trocando Executável..."));
    // Installed or refused, the archive has done its work and only takes room.
    const auto apagar = qScopeGuard([] { QFile::remove(arquivoAtualizacao()); });
    // Swaps the executable in its folder, keeping the old one under nomeBackup().
    InstalacaoAtualizacao::instalar(arquivoAtualizacao(), pastaExecutavel, nomeExecutavel, nomeBackup());
}

void TdmAtualiza::AtualizarNumeroVersao()
{
    {
        // The lock ends at the block's close, before the status signal goes out.
        auto lk = dm.travar();
        sqlMudaVersaoLocal.fechar();
        sqlMudaVersaoLocal.definirSql(
            QStringLiteral(" update VERSOES set VERSAO = :VERSAO  where APP = :APP  and ESTACAO = :ESTACAO "));
        // Version and APP come from the central row of the last check, so this must follow an
        // ObterNumeroVersaoFTP that found a row.
        sqlMudaVersaoLocal.texto(QStringLiteral("VERSAO"), sqlVerVersaoOn.valor(0, QStringLiteral("VERSAO")).toString());
        sqlMudaVersaoLocal.texto(QStringLiteral("APP"), sqlVerVersaoOn.valor(0, QStringLiteral("APP")).toString());
        sqlMudaVersaoLocal.texto(QStringLiteral("ESTACAO"), vNomeEstacao);
        sqlMudaVersaoLocal.executar();
    }
    emit status(QStringLiteral("Atualização Finalizada..."));
}
