// The version check at service start and the update button of the main window.
#include "app/uPrincipal.h"

#include "app/MyUtil.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/PastaPosto.h"
#include "base/LogTela.h"
#include "update/udmAtualiza.h"
#include "app/uFormDownload.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>

namespace {

const QString Reinicio = QStringLiteral("--reinicio");

void mostrarErro(const QString& texto)
{
    TUtil::ShowMessage(texto, QStringLiteral("Erro"), {QStringLiteral("OK")}, MessageError);
}

}

void TForm1::VerificarAtualizacao()
{
    if (!dmAtualiza)
        return;
    TdmAtualiza& d = *dmAtualiza;
    d.mostrarErro = mostrarErro;
    logStatus->adicionarComHora(QStringLiteral(" - Verificando Atualização da Aplicação..."), LogTela::Azul);
    // A fault of the update server never keeps the station's service from starting.
    try {
        d.vNomeEstacao = TUtil::NomePC();
        if (!d.RESTDataBase.ativo()) {
            if (!d.carregarServidor()) {
                logStatus->adicionarComHora(
                    QStringLiteral(" - Servidor de Atualização não configurado (ConfigGeral.ini, seção ATUALIZACAO)..."),
                    LogTela::Azul);
                return;
            }
            try {
                d.RESTDataBase.ativar();
            } catch (const std::exception&) {
            }
            if (!d.RESTDataBase.ativo()) {
                logStatus->adicionarComHora(QStringLiteral(" - Não foi possivel conectar ao Servidor de Atualização..."),
                                            LogTela::Vermelho);
                return;
            }
        }
        if (!d.ConectarAoServidorFTP()) {
            logStatus->adicionarComHora(QStringLiteral(" - Não foi possivel conectar ao Servidor de FTP..."),
                                        LogTela::Vermelho);
            return;
        }
        const NumeroVersao local = d.ObterNumeroVersaoLocal();
        const NumeroVersao online = d.ObterNumeroVersaoFTP();
        QApplication::processEvents();
        if (local < online) {
            logStatus->adicionarComHora(QStringLiteral(" - Nova Versão da Aplicação Disponível..."), LogTela::Azul);
            btnAtualiza->setVisible(true);
            QApplication::processEvents();
            // Installed once the start has ended, so a stop meanwhile still goes first.
            if (atualizarSemPerguntar) {
                if (emOperacao_)
                    atualizacaoPendente_ = true;
                else
                    QMetaObject::invokeMethod(this, &TForm1::btnAtualizaClick, Qt::QueuedConnection);
            }
        } else {
            logStatus->adicionarComHora(QStringLiteral(" - Não Há Atualização Disponível..."), LogTela::Azul);
        }
    } catch (const std::exception& e) {
        logStatus->adicionarComHora(QStringLiteral(" - Erro ao Verificar Atualização: ") + mensagemDe(e),
                                    LogTela::Vermelho);
    }
}

void TForm1::btnAtualizaClick()
{
    if (!dmAtualiza)
        return;
    TdmAtualiza& d = *dmAtualiza;
    d.mostrarErro = mostrarErro;
    if (!atualizarSemPerguntar) {
        const int r = TUtil::ShowMessage(
            QStringLiteral("Existe uma Nova versão do sistema disponível.\r\rÉ recomendado sempre realizar a "
                           "atualização. \r\rDeseja Atualizar?"),
            QStringLiteral("Pergunta"), {QStringLiteral("SIM"), QStringLiteral("NÃO")}, MessagePergunta);
        if (r != 0)
            return;
    }
    auto* janela = new TFormDownload;
    janela->show();
    d.FormDownload = janela;
    janela->status(QStringLiteral("Iniciando Download..."));

    // One update at a time: the window processes messages while it runs.
    btnAtualiza->setEnabled(false);
    if (!d.BaixarAtualizacao()) {
        btnAtualiza->setEnabled(true);
        return;
    }
    try {
        d.DescompactarAtualizacao();
        d.AtualizarNumeroVersao();
    } catch (const std::exception& e) {
        btnAtualiza->setEnabled(true);
        const QString texto = QStringLiteral("Erro ao instalar a atualização: ") + mensagemDe(e);
        LogAutomacao::adicionar(QStringLiteral(" - ") + texto);
        mostrarErro(texto);
        return;
    }
    const QString concluida = QStringLiteral("Atualização concluída com sucesso. A aplicação será reiniciada.");
    // With --atualizar nobody may be there to press "OK".
    if (atualizarSemPerguntar)
        logStatus->adicionarComHora(QStringLiteral(" - ") + concluida, LogTela::Azul);
    else
        TUtil::ShowMessage(concluida, QStringLiteral("Aviso"), {QStringLiteral("OK")}, MessageAviso);

    if (supervisionado) {
        // The supervisor starts the new version, under itself, with the same arguments.
        codigoSaida_ = CodigoReiniciar;
    } else if (!QProcess::startDetached(d.executavel(), argumentosReinicio(), d.pastaExecutavel)) {
        btnAtualiza->setEnabled(true);
        mostrarErro(QStringLiteral("Não foi possível reiniciar a aplicação: ") + d.executavel());
        return;
    }
    if (d.FormDownload)
        d.FormDownload->close();
    encerrarSemPerguntar();
}

QStringList TForm1::argumentosReinicio() const
{
    // Every path absolute: the new program starts in the executable's folder, not in
    // this one's working folder. It waits for this one to release the single-instance guard.
    QStringList argumentos{QStringLiteral("--pasta"), PastaPosto::caminho()};
    if (atualizarSemPerguntar)
        argumentos << QStringLiteral("--atualizar");
    return argumentos << Reinicio;
}
