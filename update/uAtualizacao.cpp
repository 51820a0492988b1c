// The version check at service start and the update button of the main window.
#include "app/uPrincipal.h"

#include "app/MyUtil.h"
#include "base/Erro.h"
#include "base/LogTela.h"
#include "update/udmAtualiza.h"
#include "update/uFormDownload.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace {

// Appended exactly once to the restarted program's options.
const QString Reinicio = QStringLiteral("--reinicio");

void mostrarErro(const QString& texto)
{
    TUtil::ShowMessage(texto, QStringLiteral("Erro"), {QStringLiteral("OK")}, MessageError);
}

}

// Runs the steps in a fixed order: update server, FTP account, then both versions. Each failing
// step logs a line and returns, so later steps never run without the earlier connection.
void TForm1::VerificarAtualizacao()
{
    if (!dmAtualiza)
        return;
    TdmAtualiza& d = *dmAtualiza;
    // Errors raised inside the data module then show as the "Erro" message box.
    d.mostrarErro = mostrarErro;
    logStatus->adicionarComHora(QStringLiteral(" - Verificando Atualização da Aplicação..."), LogTela::Azul);
    // A fault of the update server never keeps the station's service from starting.
    try {
        d.vNomeEstacao = TUtil::NomePC();
        // An already active connection is reused, so the settings are read and the connection
        // opened only on the first check.
        if (!d.RESTDataBase.ativo()) {
            if (!d.carregarServidor()) {
                logStatus->adicionarComHora(
                    QStringLiteral(" - Servidor de Atualização não configurado (ConfigGeral.ini, seção ATUALIZACAO)..."),
                    LogTela::Azul);
                return;
            }
            // An activation exception is dropped on purpose: the ativo() test below is what
            // decides, and it logs the failure.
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
        const int local = d.ObterNumeroVersaoLocal();
        const int online = d.ObterNumeroVersaoFTP();
        // Lets the window draw the log lines before the comparison changes the button.
        QApplication::processEvents();
        if (local < online) {
            logStatus->adicionarComHora(QStringLiteral(" - Nova Versão da Aplicação Disponível..."), LogTela::Azul);
            btnAtualiza->setVisible(true);
            QApplication::processEvents();
            // A zero-delay timer runs the update only after this check has returned to the event
            // loop, so the check finishes and logs first.
            if (atualizarSemPerguntar)
                QTimer::singleShot(0, this, &TForm1::btnAtualizaClick);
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
        // Any result other than 0 cancels before the download window opens.
        if (r != 0)
            return;
    }
    // The window has no parent and is handed to the data module so its status can reach it. It is
    // closed only on the success path below.
    auto* janela = new TFormDownload;
    janela->show();
    d.FormDownload = janela;
    janela->status(QStringLiteral("Iniciando Download..."));

    // One update at a time: the window processes messages while it runs.
    btnAtualiza->setEnabled(false);
    // On a failed download the button comes back so the operator can try again.
    if (!d.BaixarAtualizacao()) {
        btnAtualiza->setEnabled(true);
        return;
    }
    try {
        d.DescompactarAtualizacao();
        d.AtualizarNumeroVersao();
    } catch (const std::exception& e) {
        btnAtualiza->setEnabled(true);
        mostrarErro(QStringLiteral("Erro ao instalar a atualização: ") + mensagemDe(e));
        // Rethrown after the button is re-enabled, so the caller still sees the failure.
        throw;  // and into LogAutomacao.txt
    }
    TUtil::ShowMessage(QStringLiteral("Atualização concluída com sucesso. A aplicação será reiniciada."),
                       QStringLiteral("Aviso"), {QStringLiteral("OK")}, MessageAviso);

    // The new program, with this one's options (the station folder), waits for this
    // one to release the single-instance guard.
    QStringList argumentos = QCoreApplication::arguments().mid(1);
    // Removing first keeps the flag single after repeated restarts: options "X --reinicio" become
    // "X --reinicio", not "X --reinicio --reinicio".
    argumentos.removeAll(Reinicio);
    argumentos << Reinicio;
    // Starts the file name taken when the data module was created, which now holds the installed
    // program, in that same folder.
    if (!QProcess::startDetached(d.executavel(), argumentos, d.pastaExecutavel)) {
        btnAtualiza->setEnabled(true);
        mostrarErro(QStringLiteral("Não foi possível reiniciar a aplicação: ") + d.executavel());
        return;
    }
    if (d.FormDownload)
        d.FormDownload->close();
    encerrarSemPerguntar();
    // Queued: an auto start runs this before the event loop, where quit would be lost.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
