#include "station/Consulta.h"

#include "base/CodigoPagina.h"
#include "base/Erro.h"
#include "station/ConexaoBanco.h"

#include <QRegularExpression>

#include <soci/soci.h>

#include <ctime>
#include <deque>

namespace {

// Parameter names in the order of the text (":NOME"), skipping string literals.
QStringList parametrosDoTexto(const QString& sql)
{
    QStringList nomes;
    bool literal = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            literal = !literal;
        } else if (!literal && c == QLatin1Char(':') && i + 1 < sql.size()
                   && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))
                   && (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            qsizetype f = i + 1;
            while (f < sql.size() && (sql[f].isLetterOrNumber() || sql[f] == QLatin1Char('_')))
                ++f;
            const QString nome = sql.mid(i + 1, f - i - 1);
            if (!nomes.contains(nome))
                nomes << nome;
            i = f - 1;
        }
    }
    return nomes;
}

std::tm paraTm(const QDateTime& dh)
{
    std::tm t{};
    const QDate d = dh.date();
    const QTime h = dh.time();
    t.tm_year = d.year() - 1900;
    t.tm_mon = d.month() - 1;
    t.tm_mday = d.day();
    t.tm_hour = h.hour();
    t.tm_min = h.minute();
    t.tm_sec = h.second();
    t.tm_isdst = -1;
    return t;
}

QDateTime deTm(const std::tm& t)
{
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min, t.tm_sec));
}

// The values bound to one execution; SOCI keeps references to them until it ends.
class Ligacoes {
public:
    Ligacoes(const ConexaoBanco& conexao, const std::map<QString, QVariant>& valores)
        : conexao_(conexao), valores_(valores) {}

    void ligar(soci::statement& st, const QString& sql)
    {
        for (const QString& nome : parametrosDoTexto(sql)) {
            const auto it = valores_.find(nome.toUpper());
            const QVariant v = it == valores_.end() ? QVariant() : it->second;
            Valor& x = guardados_.emplace_back();
            const std::string n = nome.toStdString();
            x.ind = v.isNull() ? soci::i_null : soci::i_ok;
            switch (v.typeId()) {
            case QMetaType::Double:
                x.real = v.toDouble();
                st.exchange(soci::use(x.real, x.ind, n));
                break;
            case QMetaType::LongLong:
                x.inteiro = v.toLongLong();
                st.exchange(soci::use(x.inteiro, x.ind, n));
                break;
            case QMetaType::QDateTime:
                x.data = paraTm(v.toDateTime());
                st.exchange(soci::use(x.data, x.ind, n));
                break;
            default:  // text, and NULL of no particular type
                x.texto = codificar(v.toString());
                st.exchange(soci::use(x.texto, x.ind, n));
                break;
            }
        }
    }

    // Texts travel as UTF-8, except through the Windows SQL Server driver, which speaks
    // the station's ANSI code page.
    std::string codificar(const QString& s) const
    {
        return codigoPagina() ? CodigoPagina::codificar(s).toStdString() : s.toStdString();
    }
    QString decodificar(const std::string& s) const
    {
        return codigoPagina() ? CodigoPagina::decodificar(QByteArray::fromStdString(s)) : QString::fromStdString(s);
    }

private:
    bool codigoPagina() const
    {
#ifdef Q_OS_WIN
        return !conexao_.sqlite();
#else
        return false;
#endif
    }

    struct Valor {
        double real = 0;
        long long inteiro = 0;
        std::string texto;
        std::tm data{};
        soci::indicator ind = soci::i_ok;
    };
    const ConexaoBanco& conexao_;
    const std::map<QString, QVariant>& valores_;
    std::deque<Valor> guardados_;
};

QVariant valorDaColuna(const soci::row& r, std::size_t i, const Ligacoes& lig)
{
    if (r.get_indicator(i) == soci::i_null)
        return {};
    switch (r.get_properties(i).get_data_type()) {
    case soci::dt_double:
        return r.get<double>(i);
    case soci::dt_integer:
        return static_cast<qint64>(r.get<int>(i));
    case soci::dt_long_long:
        return static_cast<qint64>(r.get<long long>(i));
    case soci::dt_unsigned_long_long:
        return static_cast<qint64>(r.get<unsigned long long>(i));
    case soci::dt_date:
        return deTm(r.get<std::tm>(i));
    default:
        return lig.decodificar(r.get<std::string>(i));
    }
}

// The database's own message, without the name of the SOCI routine in front of it.
[[noreturn]] void falhar(const soci::soci_error& e)
{
    static const QRegularExpression rotina(QStringLiteral("^\\w+::\\w+:\\s*"));
    throw Erro(QString::fromUtf8(e.get_error_message().c_str()).remove(rotina));
}

}

Consulta::Consulta(ConexaoBanco& conexao, QString nome, QString sql)
    : conexao_(conexao), nome_(std::move(nome)), sql_(std::move(sql))
{
}

Consulta::~Consulta() = default;

void Consulta::definirSql(const QString& sql) { sql_ = sql; }

QString Consulta::literal(const QString& texto)
{
    QString t = texto;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

void Consulta::texto(const QString& p, const QString& v) { parametros_[p.toUpper()] = v; }
void Consulta::real(const QString& p, double v) { parametros_[p.toUpper()] = v; }
void Consulta::inteiro(const QString& p, qint64 v) { parametros_[p.toUpper()] = v; }
void Consulta::dataHora(const QString& p, const QDateTime& v) { parametros_[p.toUpper()] = v; }
void Consulta::nulo(const QString& p) { parametros_[p.toUpper()] = QVariant(); }
void Consulta::fechar() { aberta_ = false; linha_.reset(); }
bool Consulta::vazia() const { return !linha_; }

void Consulta::abrir()
{
    const QList<QVariantMap> primeira = linhas(1);
    if (!primeira.isEmpty())
        linha_ = primeira.first().toStdMap();
    aberta_ = true;
}

void Consulta::executar()
{
    fechar();
    const QString sql = conexao_.traduzir(sql_);
    Ligacoes lig(conexao_, parametros_);
    try {
        soci::statement st(conexao_.sessao());
        lig.ligar(st, sql);
        st.alloc();
        conexao_.prepararComando(st);
        st.prepare(sql.toStdString());
        st.define_and_bind();
        st.execute(true);
    } catch (const soci::soci_error& e) {
        falhar(e);
    }
}

QList<QVariantMap> Consulta::linhas(int maximo)
{
    fechar();
    const QString sql = conexao_.traduzir(sql_);
    Ligacoes lig(conexao_, parametros_);
    QList<QVariantMap> todas;
    try {
        soci::row r;
        soci::statement st(conexao_.sessao());
        st.exchange(soci::into(r));
        lig.ligar(st, sql);
        st.alloc();
        conexao_.prepararComando(st);
        st.prepare(sql.toStdString());
        st.define_and_bind();
        for (bool ha = st.execute(true); ha && todas.size() < maximo; ha = st.fetch()) {
            QVariantMap linha;
            for (std::size_t i = 0; i < r.size(); ++i)
                linha[QString::fromStdString(r.get_properties(i).get_name()).toUpper()] = valorDaColuna(r, i, lig);
            todas.append(std::move(linha));
        }
    } catch (const soci::soci_error& e) {
        falhar(e);
    }
    return todas;
}

QVariant Consulta::campo(const QString& coluna) const
{
    if (!linha_)
        return {};
    const auto it = linha_->find(coluna.toUpper());
    return it == linha_->end() ? QVariant() : it->second;
}

double Consulta::campoReal(const QString& c) const { return campo(c).toDouble(); }
qint64 Consulta::campoInteiro(const QString& c) const { return campo(c).toLongLong(); }
QString Consulta::campoTexto(const QString& c) const { return campo(c).toString(); }
QDateTime Consulta::campoDataHora(const QString& c) const { return campo(c).toDateTime(); }
