// The connection check that gates the service's start and every poll cycle.
#include "app/uPrincipal.h"

#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/LogTela.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"
#include "station/uDM.h"

namespace {

const QString Dados = QStringLiteral("DADOS");

QString decifrar(const ArquivoIni& ini, const QString& chave)
{
    return Cifra::Crypt(QStringLiteral("D"), ini.lerTexto(Dados, chave));
}

}

void TForm1::VerificarConexao(const QString& modo)
{
    const bool interativo = modo != QLatin1String("A");
    try {
        if (interativo)
            logStatus->adicionarComHora(QStringLiteral(" - Verificação de Conexão Com o Servidor..."),
                                        LogTela::Preto);
        // Settings are read anew on every check.
        const ArquivoIni geral(PastaPosto::arquivo(QStringLiteral("ConfigGeral.ini")));
        ClienteRest& rest = dm.RESTDataBase;
        rest.servidor = decifrar(geral, QStringLiteral("SERVIDOR"));
        rest.porta = Regional::lerInteiro(decifrar(geral, QStringLiteral("PORTA")));
        rest.usuario = decifrar(geral, QStringLiteral("API_U"));
        rest.senha = decifrar(geral, QStringLiteral("API_S"));
        // Every check asks the server again, so an answering server always opens the
        // gate and one that stops answering closes it at the next tick.
        rest.ativar();

        const ArquivoIni banco(PastaPosto::arquivo(QStringLiteral("Config.ini")));
        auto lk = dm.travar();
        ConexaoBanco& conexao = dm.Conexao;
        conexao.servidor = decifrar(banco, QStringLiteral("SERVIDOR"));
        conexao.porta = Regional::lerInteiro(decifrar(banco, QStringLiteral("PORTA")));
        conexao.banco = decifrar(banco, QStringLiteral("BANCO"));
        conexao.usuario = decifrar(banco, QStringLiteral("USUARIO"));
        conexao.senha = decifrar(banco, QStringLiteral("SENHA"));
        conexao.conectar();

        if (rest.ativo() && conexao.conectado()) {
            if (interativo) {
                logStatus->adicionarComHora(QStringLiteral(" - Conectado ao Servidor..."), LogTela::Verde);
            } else {
                dm.sqlValida.fechar();
                dm.sqlValida.definirSql(QStringLiteral(" select id from contribuinte "));
                dm.sqlValida.abrir();
                vBancoAtivo = !dm.sqlValida.vazia();
            }
            vConctado = QStringLiteral("S");
        } else {
            if (interativo)
                logStatus->adicionarComHora(QStringLiteral(" - Erro de Conexão ao Servidor..."),
                                            LogTela::Vermelho);
            else
                vBancoAtivo = false;
            vConctado = QStringLiteral("N");
        }
    } catch (const std::exception&) {
        logStatus->adicionarComHora(QStringLiteral(" - Servidor Não Encontrado..."), LogTela::Vermelho);
        vBancoAtivo = false;
        vConctado = QStringLiteral("N");
    }
}
