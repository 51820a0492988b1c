// The version check at service start and the install of a newer version.
#include "update/AtualizacaoPrograma.h"

#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "base/PastaPosto.h"
#include "base/Plataforma.h"
#include "service/ServicoPosto.h"
#include "update/udmAtualiza.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace {

const QString Reinicio = QStringLiteral("--reinicio");

}

AtualizacaoPrograma::AtualizacaoPrograma(ServicoPosto& servico, TdmAtualiza& dmAtualiza, QObject* parent)
    : QObject(parent), servico(servico), dmAtualiza(dmAtualiza)
{
    servico.verificarAtualizacao = [this] { VerificarAtualizacao(); };
    dmAtualiza.mostrarErro = [this](const QString& texto) {
        if (mostrarErro)
            mostrarErro(texto);
    };
    // Emitted on the download's thread, these arrive queued, in order, on this one.
    connect(&dmAtualiza, &TdmAtualiza::status, this, &AtualizacaoPrograma::status);
    connect(&dmAtualiza, &TdmAtualiza::progresso, this, &AtualizacaoPrograma::progresso);
    connect(&dmAtualiza, &TdmAtualiza::downloadTerminado, this, &AtualizacaoPrograma::downloadTerminado);
    connect(&servico, &ServicoPosto::encerramentoPedido, this, &AtualizacaoPrograma::cancelar);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AtualizacaoPrograma::cancelar);
}

AtualizacaoPrograma::~AtualizacaoPrograma()
{
    cancelar();
    // The data module outlives this object and stays usable.
    dmAtualiza.IdFTP1.retomar();
    servico.verificarAtualizacao = nullptr;
    dmAtualiza.mostrarErro = nullptr;
}

void AtualizacaoPrograma::cancelar()
{
    encerrando_ = true;
    dmAtualiza.IdFTP1.cancelar();
    if (download_.joinable())
        download_.join();
}

void AtualizacaoPrograma::VerificarAtualizacao()
{
    // The FTP client belongs to the download while it runs.
    if (ocupada_ || encerrando_)
        return;
    TdmAtualiza& d = dmAtualiza;
    LogTela& log = servico.logStatus;
    log.adicionarComHora(QStringLiteral(" - Verificando Atualização da Aplicação..."), LogTela::Azul);
    // A fault of the update server never keeps the station's service from starting.
    try {
        d.vNomeEstacao = Plataforma::nomeComputador();
        if (!d.RESTDataBase.ativo()) {
            if (!d.carregarServidor()) {
                log.adicionarComHora(
                    QStringLiteral(" - Servidor de Atualização não configurado (ConfigGeral.ini, seção ATUALIZACAO)..."),
                    LogTela::Azul);
                return;
            }
            try {
                d.RESTDataBase.ativar();
            } catch (const std::exception&) {
            }
            if (!d.RESTDataBase.ativo()) {
                log.adicionarComHora(QStringLiteral(" - Não foi possivel conectar ao Servidor de Atualização..."),
                                     LogTela::Vermelho);
                return;
            }
        }
        if (!d.ConectarAoServidorFTP()) {
            log.adicionarComHora(QStringLiteral(" - Não foi possivel conectar ao Servidor de FTP..."),
                                 LogTela::Vermelho);
            return;
        }
        const NumeroVersao local = d.ObterNumeroVersaoLocal();
        const NumeroVersao online = d.ObterNumeroVersaoFTP();
        if (local < online) {
            log.adicionarComHora(QStringLiteral(" - Nova Versão da Aplicação Disponível..."), LogTela::Azul);
            novaVersao_ = true;
            emit novaVersao();
            // Installed once the start has returned, so the start ends first.
            if (atualizarSemPerguntar)
                QMetaObject::invokeMethod(this, &AtualizacaoPrograma::btnAtualizaClick, Qt::QueuedConnection);
        } else {
            log.adicionarComHora(QStringLiteral(" - Não Há Atualização Disponível..."), LogTela::Azul);
        }
    } catch (const std::exception& e) {
        log.adicionarComHora(QStringLiteral(" - Erro ao Verificar Atualização: ") + mensagemDe(e), LogTela::Vermelho);
    }
}

void AtualizacaoPrograma::btnAtualizaClick()
{
    if (ocupada_ || encerrando_)
        return;
    ocupada_ = true;
    if (!atualizarSemPerguntar && !(confirmar && confirmar())) {
        ocupada_ = false;
        return;
    }
    // The program may have begun to end while the question was open.
    if (encerrando_) {
        ocupada_ = false;
        return;
    }
    emit emAndamento(true);
    emit downloadIniciado();
    emit status(QStringLiteral("Iniciando Download..."));

    TdmAtualiza::Pedido pedido;
    try {
        pedido = dmAtualiza.pedidoDownload();
    } catch (const std::exception& e) {
        falhou(QStringLiteral("Erro ao baixar a atualização: ") + mensagemDe(e));
        return;
    }
    dmAtualiza.IdFTP1.retomar();
    // Off the main thread, so the poll cycles go on; the result comes back queued.
    download_ = std::thread([this, pedido] {
        QString erro;
        const bool baixado = dmAtualiza.BaixarAtualizacao(pedido, erro);
        QMetaObject::invokeMethod(
            this, [this, baixado, erro] { downloadAcabou(baixado, erro); }, Qt::QueuedConnection);
    });
}

void AtualizacaoPrograma::downloadAcabou(bool baixado, const QString& erro)
{
    if (download_.joinable())
        download_.join();  // its last act was to post this call
    if (encerrando_) {
        QFile::remove(TdmAtualiza::arquivoAtualizacao());
        ocupada_ = false;
        return;
    }
    if (!baixado) {
        falhou(erro);
        return;
    }
    instalar();
}

void AtualizacaoPrograma::instalar()
{
    TdmAtualiza& d = dmAtualiza;
    try {
        d.DescompactarAtualizacao();
        d.AtualizarNumeroVersao();
    } catch (const std::exception& e) {
        falhou(QStringLiteral("Erro ao instalar a atualização: ") + mensagemDe(e));
        return;
    }
    const QString concluida = QStringLiteral("Atualização concluída com sucesso. A aplicação será reiniciada.");
    // With --atualizar nobody may be there to press "OK".
    if (atualizarSemPerguntar || !avisar)
        servico.logStatus.adicionarComHora(QStringLiteral(" - ") + concluida, LogTela::Azul);
    else
        avisar(concluida);

    if (supervisionado) {
        // The supervisor starts the new version, under itself, with the same arguments.
        servico.codigoSaida = CodigoReiniciar;
    } else if (!QProcess::startDetached(d.executavel(), argumentosReinicio(), d.pastaExecutavel)) {
        terminar();
        if (mostrarErro)
            mostrarErro(QStringLiteral("Não foi possível reiniciar a aplicação: ") + d.executavel());
        return;
    }
    encerrando_ = true;
    ocupada_ = false;
    servico.encerrar();
}

void AtualizacaoPrograma::falhou(const QString& texto)
{
    terminar();
    LogAutomacao::adicionar(QStringLiteral(" - ") + texto);
    if (mostrarErro)
        mostrarErro(texto);
}

void AtualizacaoPrograma::terminar()
{
    ocupada_ = false;
    emit emAndamento(false);
}

QString AtualizacaoPrograma::textoPergunta()
{
    return QStringLiteral("Existe uma Nova versão do sistema disponível.\r\rÉ recomendado sempre realizar a "
                          "atualização. \r\rDeseja Atualizar?");
}

QStringList AtualizacaoPrograma::argumentosReinicio() const
{
    // Every path absolute: the new program starts in the executable's folder, not in
    // this one's working folder. It waits for this one to release the single-instance guard.
    QStringList argumentos{QStringLiteral("--pasta"), PastaPosto::caminho()};
    if (atualizarSemPerguntar)
        argumentos << QStringLiteral("--atualizar");
    return argumentos << Reinicio;
}
