#include "station/ConexaoBanco.h"

#include "app/Erro.h"

#include <soci/soci.h>

ConexaoBanco::ConexaoBanco() : porta(1433) {}
ConexaoBanco::~ConexaoBanco() = default;

void ConexaoBanco::conectar()
{
    throw Erro(QStringLiteral("Conexão ainda não disponível"));
}

void ConexaoBanco::desconectar()
{
    sessao_.reset();
}

bool ConexaoBanco::conectado() const
{
    return sessao_ != nullptr;
}

bool ConexaoBanco::sqlite() const
{
    return servidor.startsWith(QLatin1String("sqlite:"));
}

soci::session& ConexaoBanco::sessao()
{
    return *sessao_;
}

QString ConexaoBanco::traduzir(const QString& sql) const
{
    return sql;
}

QString ConexaoBanco::cadeiaOdbc() const
{
    return {};
}
