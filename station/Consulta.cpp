#include "station/Consulta.h"

#include "app/Erro.h"
#include "station/ConexaoBanco.h"

Consulta::Consulta(ConexaoBanco& conexao, QString nome, QString sql)
    : conexao_(conexao), nome_(std::move(nome)), sql_(std::move(sql))
{
}

Consulta::~Consulta() = default;

void Consulta::definirSql(const QString& sql) { sql_ = sql; }
void Consulta::texto(const QString& p, const QString& v) { parametros_[p] = v; }
void Consulta::real(const QString& p, double v) { parametros_[p] = v; }
void Consulta::inteiro(const QString& p, qint64 v) { parametros_[p] = v; }
void Consulta::dataHora(const QString& p, const QDateTime& v) { parametros_[p] = v; }
void Consulta::nulo(const QString& p) { parametros_[p] = QVariant(); }
void Consulta::fechar() { aberta_ = false; linha_.reset(); }
void Consulta::abrir() { throw Erro(QStringLiteral("Consulta ainda não disponível")); }
void Consulta::executar() { throw Erro(QStringLiteral("Consulta ainda não disponível")); }
bool Consulta::vazia() const { return !linha_; }
QVariant Consulta::campo(const QString&) const { return {}; }
double Consulta::campoReal(const QString& c) const { return campo(c).toDouble(); }
qint64 Consulta::campoInteiro(const QString& c) const { return campo(c).toLongLong(); }
QString Consulta::campoTexto(const QString& c) const { return campo(c).toString(); }
QDateTime Consulta::campoDataHora(const QString& c) const { return campo(c).toDateTime(); }
