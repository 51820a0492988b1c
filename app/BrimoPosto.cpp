// Program start: the single-instance guard, then the data module Tdm, the station
// service and, with a display, the window over it.
#include "adapters/companytec/AdaptadorCompanytec.h"
#include "adapters/hiro/AdaptadorHiro.h"
#include "adapters/vltech/AdaptadorVLTech.h"
#include "app/AplicacaoPosto.h"
#include "app/EncerramentoPorSinal.h"
#include "app/MyUtil.h"
#include "app/SemTela.h"
#include "app/uPrincipal.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "base/PastaPosto.h"
#include "base/Plataforma.h"
#include "base/SenhaConfiguracao.h"
#include "command/PrecoProduto.h"
#include "painel/ConfiguracaoPainel.h"
#include "painel/PainelStatus.h"
#include "service/ServicoPosto.h"
#include "station/uDM.h"
#include "update/AtualizacaoPrograma.h"
#include "update/udmAtualiza.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <utility>

#ifdef _WIN32  // built with MSVC only (see CMakeLists.txt)
#include <eh.h>
#endif
#ifndef Q_OS_WIN
#include <csignal>
#endif

namespace {

#ifdef _WIN32
// The vendor libraries report a failure as a structured exception, which no C++ catch
// sees. Translated here (built with /EHa), it becomes the error every guard catches,
// so no binding needs a wrapper of its own. The libraries run on the main thread.
void traduzirExcecaoEstruturada(unsigned int codigo, struct _EXCEPTION_POINTERS*)
{
    throw Erro(QStringLiteral("Exceção 0x%1 na biblioteca").arg(QString::number(codigo, 16).toUpper(), 8,
                                                                   QLatin1Char('0')));
}
#endif

// --definir-senha, --definir-senha-painel: the password comes on standard input, so
// it never shows in the process list or the shell history.
int definirSenha(const std::function<void(const QString&)>& gravar, const char* feito)
{
    std::string linha;
    std::getline(std::cin, linha);
    if (!linha.empty() && linha.back() == '\r')
        linha.pop_back();
    if (linha.empty()) {
        std::fputs("A senha não pode ser vazia.\n", stderr);
        return 1;
    }
    try {
        gravar(QString::fromStdString(linha));
    } catch (const Erro& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::puts(feito);
    return 0;
}

// Takes the single-instance guard into 'guarda'. A restart after an update waits a
// bounded time for the program it replaces to let the guard go. False when not taken:
// guarda->falha() says why, or is empty when another instance holds it.
bool tomarGuarda(std::unique_ptr<Plataforma::GuardaInstancia>& guarda, bool reinicio)
{
    constexpr int esperaReinicioMs = 30000;
    QElapsedTimer espera;
    espera.start();
    for (;;) {
        guarda = std::make_unique<Plataforma::GuardaInstancia>();
        if (guarda->tomar(QStringLiteral("BrimoPosto")))
            return true;
        if (!reinicio || !guarda->falha().isEmpty() || espera.elapsed() > esperaReinicioMs)
            return false;
        QThread::msleep(100);
    }
}

// The options of the command line.
struct Opcoes {
    QCommandLineOption pasta{QStringLiteral("pasta"),
        QStringLiteral("Pasta do posto (arquivos de configuração e log); padrão: a pasta do executável."),
        QStringLiteral("DIR")};
    QCommandLineOption senha{QStringLiteral("definir-senha"),
        QStringLiteral("Lê a senha de configuração da entrada padrão, grava seu hash e termina.")};
    QCommandLineOption senhaPainel{QStringLiteral("definir-senha-painel"),
        QStringLiteral("Lê a senha do painel de status da entrada padrão, grava seu hash e termina.")};
    QCommandLineOption atualizar{QStringLiteral("atualizar"),
        QStringLiteral("Instala sem perguntar a nova versão encontrada ao iniciar o serviço.")};
    QCommandLineOption reinicio{QStringLiteral("reinicio"),
        QStringLiteral("Início após uma atualização: espera a instância anterior terminar.")};
    QCommandLineOption supervisionado{QStringLiteral("supervisionado"),
        QStringLiteral("Rodando sob um supervisor (scripts/iniciar.sh, systemd): depois de instalar uma "
                       "atualização termina com o código 75 para ser iniciado de novo.")};
    QCommandLineParser parser;

    Opcoes()
    {
        parser.setApplicationDescription(QStringLiteral("Brimo Posto: automação do posto"));
        parser.addHelpOption();
        parser.addOption(pasta);
        parser.addOption(senha);
        parser.addOption(senhaPainel);
        parser.addOption(atualizar);
        parser.addOption(reinicio);
        parser.addOption(supervisionado);
    }
};

// The station service and what stands on it, with a window over it or not.
int executarPosto(QCoreApplication& app, const Opcoes& opcoes, bool comTela)
{
    Tdm dm;
    ServicoPosto servico(dm);
    const Escrituracao escriturar = [&dm](const RegistroComando& r) { AtualizarPrecoProduto(dm, r); };
    servico.adaptadores[0] = std::make_unique<AdaptadorCompanytec>(servico.ambienteAdaptador(), escriturar);
    servico.adaptadores[3] = std::make_unique<AdaptadorHiro>(servico.ambienteAdaptador(), escriturar);
    servico.adaptadores[4] = std::make_unique<AdaptadorVLTech>(servico.ambienteAdaptador(), escriturar);
    PainelStatus painel(servico);
    TdmAtualiza dmAtualiza(dm);
    AtualizacaoPrograma atualizacao(servico, dmAtualiza);
    atualizacao.atualizarSemPerguntar = opcoes.parser.isSet(opcoes.atualizar);
    atualizacao.supervisionado = opcoes.parser.isSet(opcoes.supervisionado);

    if (!comTela) {
        // No window: a termination or an installed update stops the service and ends.
        bool encerrado = false;
        const auto encerrar = [&] {
            if (std::exchange(encerrado, true))
                return;
            try {
                servico.PararParaEncerrar();
            } catch (const std::exception& e) {
                LogAutomacao::erroNaoTratado(mensagemDe(e));
            }
            QCoreApplication::exit(servico.codigoSaida);
        };
        QObject::connect(EncerramentoPorSinal::instancia(), &EncerramentoPorSinal::pedido, &servico, encerrar);
        QObject::connect(&servico, &ServicoPosto::encerramentoPedido, &servico, encerrar);
        servico.partida();
        if (encerrado)
            return servico.codigoSaida;
        const int codigo = app.exec();
        return encerrado ? servico.codigoSaida : codigo;
    }

    TForm1 form(servico);
    form.mostrarAtualizacao(atualizacao);
    form.show();
    // The window may have closed already, inside the automatic start.
    if (form.encerrado())
        return servico.codigoSaida;
    const int codigo = app.exec();
    return form.encerrado() ? servico.codigoSaida : codigo;
}

// Options, the single-instance guard, then the station.
int executar(QCoreApplication& app, bool comTela)
{
    QCoreApplication::setApplicationName(QStringLiteral("BrimoPosto"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRIMO_VERSAO));
    Opcoes opcoes;
    opcoes.parser.process(app);

    if (opcoes.parser.isSet(opcoes.pasta)) {
        const QString dir = opcoes.parser.value(opcoes.pasta);
        if (!QDir(dir).exists()) {
            std::fprintf(stderr, "Pasta do posto não encontrada: %s\n", qPrintable(dir));
            return 2;
        }
        PastaPosto::definir(dir);
    }
    if (opcoes.parser.isSet(opcoes.senha))
        return definirSenha(&SenhaConfiguracao::definir, "Senha de configuração definida.");
    if (opcoes.parser.isSet(opcoes.senhaPainel))
        return definirSenha(&ConfiguracaoPainel::definirSenha, "Senha do painel de status definida.");

    // With a display or without, SIGINT/SIGTERM stop the service in order.
    new EncerramentoPorSinal(&app);
    if (!comTela)
        SemTela::ativar();
    // A supervisor keeps the program's output (the script's terminal, the journal).
    if (opcoes.parser.isSet(opcoes.supervisionado))
        LogTela::definirEco(true);

    std::unique_ptr<Plataforma::GuardaInstancia> guarda;
    if (!tomarGuarda(guarda, opcoes.parser.isSet(opcoes.reinicio))) {
        if (!guarda->falha().isEmpty())
            TUtil::ShowMessage(guarda->falha(), QStringLiteral("Erro"), {QStringLiteral("OK")}, MessageError);
        else
            TUtil::ShowMessage(QStringLiteral("Aplicação já está aberta"), QStringLiteral("Aviso"),
                               {QStringLiteral("OK")}, MessageAviso);
        return 1;
    }
    return executarPosto(app, opcoes, comTela);
}

}

int main(int argc, char* argv[])
{
#ifdef _WIN32
    _set_se_translator(traduzirExcecaoEstruturada);
#endif
#ifndef Q_OS_WIN
    // The output may be a pipe whose reader is gone (a program restarted by an update
    // keeps its predecessor's output): a write there must fail, not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    // While TZ is unset the C library looks the zone file up again at every local time
    // it converts, hundreds of times a minute here; naming the file once spares that. A
    // zone changed on the machine then takes effect at the next start.
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
#endif
    SemTela::prepararPlataforma();
    // Without a display no widget is ever made: the service runs on its own.
    if (SemTela::semDisplay()) {
        AplicacaoPosto<QCoreApplication> app(argc, argv);
        return executar(app, false);
    }
    AplicacaoPosto<QApplication> app(argc, argv);
    return executar(app, true);
}
