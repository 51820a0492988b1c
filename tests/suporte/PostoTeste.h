#pragma once
// A station for the tests: a temporary station folder with a demonstration SQLite
// database and a data module connected to it.
#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/LogAutomacao.h"
#include "base/PastaPosto.h"
#include "station/BancoPosto.h"
#include "station/uDM.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class PostoTeste {
public:
    PostoTeste()
    {
        PastaPosto::definir(pasta.path());
        dm.Conexao.servidor = QStringLiteral("sqlite:posto.db");
        recriar();
    }

    // A fresh demonstration database.
    void recriar()
    {
        dm.Conexao.desconectar();
        criarBancoPosto(pasta.filePath(QStringLiteral("posto.db")), true);
        dm.Conexao.conectar();
    }

    void executar(const QString& sql)
    {
        auto lk = dm.travar();
        dm.sqltemp.fechar();
        dm.sqltemp.definirSql(sql);
        dm.sqltemp.executar();
    }

    // The first row of a select, on sqltemp.
    Consulta& consultar(const QString& sql)
    {
        auto lk = dm.travar();
        dm.sqltemp.fechar();
        dm.sqltemp.definirSql(sql);
        dm.sqltemp.abrir();
        return dm.sqltemp;
    }

    qint64 contar(const QString& tabelaEFiltro)
    {
        return consultar(QStringLiteral("select count(*) as n from ") + tabelaEFiltro).campoInteiro(QStringLiteral("n"));
    }

    // One enciphered "DADOS" value, as the provisioning tool writes it.
    void cifrar(const QString& arquivo, const QString& chave, const QString& valor)
    {
        ArquivoIni(pasta.filePath(arquivo))
            .gravarTexto(QStringLiteral("DADOS"), chave, Cifra::Crypt(QStringLiteral("C"), valor));
    }

    // The settings that lead the service to a REST gate on this machine and to this
    // station's database.
    void gravarDados(quint16 portaRest, const QString& usuario, const QString& senha)
    {
        const QString geral = QStringLiteral("ConfigGeral.ini");
        cifrar(geral, QStringLiteral("SERVIDOR"), QStringLiteral("127.0.0.1"));
        cifrar(geral, QStringLiteral("PORTA"), QString::number(portaRest));
        cifrar(geral, QStringLiteral("API_U"), usuario);
        cifrar(geral, QStringLiteral("API_S"), senha);
        const QString banco = QStringLiteral("Config.ini");
        cifrar(banco, QStringLiteral("SERVIDOR"), QStringLiteral("sqlite:posto.db"));
        cifrar(banco, QStringLiteral("PORTA"), QStringLiteral("0"));
        cifrar(banco, QStringLiteral("BANCO"), QStringLiteral("BRIMO"));
        cifrar(banco, QStringLiteral("USUARIO"), QStringLiteral("sa"));
    }

    // A folder name with a blank and an accent, as station folders have.
    QTemporaryDir pasta{QDir::tempPath() + QStringLiteral("/posto com espaço-XXXXXX")};
    Tdm dm;
};

// The lines of a LogAutomacao.txt (by default the station folder's), time stamps cut off.
inline QStringList linhasDoLog(const QString& arquivo = LogAutomacao::caminho())
{
    QStringList r;
    for (const QString& l : LogAutomacao::linhas(arquivo))
        if (!l.trimmed().isEmpty())
            r << l.trimmed().mid(19);
    return r;
}
