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

}

void ServicoPosto::VerificarConexao(const QString& modo)
{
    const bool interativo = modo != QLatin1String("A");
    try {
        if (interativo)
            logStatus.adicionarComHora(QStringLiteral(" - Verificação de Conexão Com o Servidor..."),
                                        LogTela::Preto);
        // Settings are read anew on every check.
        const ArquivoIni geral = abrirConfiguracao(QStringLiteral("ConfigGeral.ini"));
        ClienteRest& rest = dm.RESTDataBase;
        rest.servidor = decifrar(geral, QStringLiteral("SERVIDOR"));
        rest.porta = lerPorta(geral);
        rest.usuario = decifrar(geral, QStringLiteral("API_U"));
        rest.senha = decifrar(geral, QStringLiteral("API_S"));
        // Every check asks the server again, so an answering server always opens the
        // gate and one that stops answering closes it at the next tick.
        rest.ativar();

        const ArquivoIni banco = abrirConfiguracao(QStringLiteral("Config.ini"));
        auto lk = dm.travar();
        ConexaoBanco& conexao = dm.Conexao;
        conexao.servidor = decifrar(banco, QStringLiteral("SERVIDOR"));
        conexao.porta = lerPorta(banco);
        conexao.banco = decifrar(banco, QStringLiteral("BANCO"));
        conexao.usuario = decifrar(banco, QStringLiteral("USUARIO"));
        conexao.senha = decifrar(banco, QStringLiteral("SENHA"));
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
            } else {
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
            vConctado = QStringLiteral("N");
            motivoConexao.falhou(QStringLiteral(" - Erro de Conexão ao Servidor: ") + rest.ultimaFalha());
        }
    } catch (const std::exception& e) {
        logStatus.adicionarComHora(QStringLiteral(" - Servidor Não Encontrado..."), LogTela::Vermelho);
        vBancoAtivo = false;
        vConctado = QStringLiteral("N");
        motivoConexao.falhou(dynamic_cast<const CausaPropria*>(&e)
                                 ? mensagemDe(e)
                                 : QStringLiteral(" - Servidor Não Encontrado: ") + mensagemDe(e));
    }
}
