// The connection check that gates the service's start and every poll cycle.
#include "service/ServicoPosto.h"

#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "base/LogTela.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"
#include "station/uDM.h"

#include <QFileInfo>

namespace {

const QString Dados = QStringLiteral("DADOS");

// An error whose message is the whole cause line (not a server's fault).
struct CausaPropria : Erro {
    using Erro::Erro;
};

// A missing file gives empty settings, so the check fails at the port as before; the
// cause says which file is missing.
ArquivoIni abrirConfiguracao(const QString& nome)
{
    const QString caminho = PastaPosto::arquivo(nome);
    ArquivoIni ini(caminho);
    if (const QString linha = MotivoFalha::ilegivel(ini); !linha.isEmpty())
        throw CausaPropria(linha);
    if (!QFileInfo::exists(caminho))
        throw Erro(QStringLiteral("%1 não encontrado: %2").arg(nome, caminho));
    return ini;
}

QString decifrar(const ArquivoIni& ini, const QString& chave)
{
    try {
        return Cifra::Crypt(QStringLiteral("D"), ini.lerTexto(Dados, chave));
    } catch (const std::exception&) {
        // The enciphered text is as secret as the value: the cause names the key only.
        throw Erro(QStringLiteral("%1 [DADOS] %2: valor cifrado inválido").arg(QFileInfo(ini.caminho()).fileName(), chave));
    }
}

int lerPorta(const ArquivoIni& ini)
{
    const QString texto = decifrar(ini, QStringLiteral("PORTA"));
    try {
        return Regional::lerInteiro(texto);
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("%1 [DADOS] PORTA: %2").arg(QFileInfo(ini.caminho()).fileName(), mensagemDe(e)));
    }
}

// Section "DADOS" of one file, key by key in the file's order: the server, its port,
// the database (Config.ini only), the user and the password.
DadosConexao lerDados(const QString& nome, const QString& chaveUsuario, const QString& chaveSenha, bool comBanco)
{
    const ArquivoIni ini = abrirConfiguracao(nome);
    DadosConexao d;
    d.servidor = decifrar(ini, QStringLiteral("SERVIDOR"));
    d.porta = lerPorta(ini);
    if (comBanco)
        d.banco = decifrar(ini, QStringLiteral("BANCO"));
    d.usuario = decifrar(ini, chaveUsuario);
    d.senha = decifrar(ini, chaveSenha);
    return d;
}

const DadosConexao& lembrado(DadosLembrados& lembrados, const QString& nome, const QString& chaveUsuario,
                             const QString& chaveSenha, bool comBanco)
{
    return lembrados.ler(PastaPosto::arquivo(nome),
                         [&] { return lerDados(nome, chaveUsuario, chaveSenha, comBanco); });
}

}

void ServicoPosto::VerificarConexao(const QString& modo)
{
    const bool interativo = modo != QLatin1String("A");
    if (interativo)
        leituraConexao_.sondar = true;
    try {
        if (interativo)
            logStatus.adicionarComHora(QStringLiteral(" - Verificação de Conexão Com o Servidor..."),
                                        LogTela::Preto);
        // Settings are read again whenever a file changed, so an installer's change
        // holds from the next check on.
        const DadosConexao& geral = lembrado(leituraConexao_.geral, QStringLiteral("ConfigGeral.ini"),
                                            QStringLiteral("API_U"), QStringLiteral("API_S"), false);
        ClienteRest& rest = dm.RESTDataBase;
        rest.servidor = geral.servidor;
        rest.porta = geral.porta;
        rest.usuario = geral.usuario;
        rest.senha = geral.senha;
        // Every check asks the server again, so an answering server always opens the
        // gate and one that stops answering closes it at the next tick.
        rest.ativar();

        const DadosConexao& dados = lembrado(leituraConexao_.banco, QStringLiteral("Config.ini"),
                                             QStringLiteral("USUARIO"), QStringLiteral("SENHA"), true);
        auto lk = dm.travar();
        ConexaoBanco& conexao = dm.Conexao;
        conexao.servidor = dados.servidor;
        conexao.porta = dados.porta;
        conexao.banco = dados.banco;
        conexao.usuario = dados.usuario;
        conexao.senha = dados.senha;
        const quint64 sessao = conexao.sessaoAtual();
        try {
            conexao.conectar();
        } catch (const std::exception& e) {
            throw Erro(QStringLiteral("Banco de dados não conectou: ") + mensagemDe(e));
        }

        if (rest.ativo() && conexao.conectado()) {
            if (interativo) {
                // Without the probe this check cannot tell that the fault is over;
                // the next tick's check says so.
                logStatus.adicionarComHora(QStringLiteral(" - Conectado ao Servidor..."), LogTela::Verde);
            } else if (leituraConexao_.sondar || sessao != conexao.sessaoAtual()
                       || conexao.falhas() != leituraConexao_.falhasVistas) {
                // The probe runs at the start, on a new session and after any failure;
                // while everything goes well the gate stays as the last probe left it.
                try {
                    dm.sqlValida.fechar();
                    dm.sqlValida.definirSql(QStringLiteral(" select id from contribuinte "));
                    dm.sqlValida.abrir();
                } catch (const std::exception& e) {
                    // A server that went down keeps answering this session with errors
                    // after it is back: the next check opens a fresh one.
                    conexao.desconectar();
                    throw Erro(QStringLiteral("Banco de dados não respondeu: ") + mensagemDe(e));
                }
                vBancoAtivo = !dm.sqlValida.vazia();
                leituraConexao_.sondar = !vBancoAtivo;
                leituraConexao_.falhasVistas = conexao.falhas();
                if (vBancoAtivo)
                    motivoConexao.normalizou();
                else
                    motivoConexao.falhou(
                        QStringLiteral(" - Tabela contribuinte sem registros: nenhum ciclo é executado"));
            }
            vConctado = QStringLiteral("S");
        } else {
            if (interativo)
                logStatus.adicionarComHora(QStringLiteral(" - Erro de Conexão ao Servidor..."),
                                            LogTela::Vermelho);
            else
                vBancoAtivo = false;
            leituraConexao_.sondar = true;
            vConctado = QStringLiteral("N");
            motivoConexao.falhou(QStringLiteral(" - Erro de Conexão ao Servidor: ") + rest.ultimaFalha());
        }
    } catch (const std::exception& e) {
        logStatus.adicionarComHora(QStringLiteral(" - Servidor Não Encontrado..."), LogTela::Vermelho);
        vBancoAtivo = false;
        leituraConexao_.sondar = true;
        vConctado = QStringLiteral("N");
        motivoConexao.falhou(dynamic_cast<const CausaPropria*>(&e)
                                 ? mensagemDe(e)
                                 : QStringLiteral(" - Servidor Não Encontrado: ") + mensagemDe(e));
    }
}
