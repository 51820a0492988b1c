/*
 * Runs SQL with :NAME parameters through a ConexaoBanco's SOCI session and returns rows as maps
 * keyed by upper-case column name. Consulta gathers values under upper-case parameter names. rodar
 * translates the text for the backend, lists its placeholders and builds a cache key from the
 * statement kind, one type letter per parameter and the text. A Comando under that key is prepared
 * once, kept by the connection, rebound with fresh values on every run, and has its cursor
 * released afterwards. abrir keeps only the first row for campo and its typed readers.
 */
#include "station/Consulta.h"

#include "base/CodigoPagina.h"
#include "base/Erro.h"
#include "station/ConexaoBanco.h"

#include <QRegularExpression>
#include <QScopeGuard>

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
            // A doubled quote inside a literal toggles twice, so 'it''s' still ends outside the
            // literal.
            literal = !literal;
        } else if (!literal && c == QLatin1Char(':') && i + 1 < sql.size()
                   && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))
                   && (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            // Reached only for a ':' that is followed by a letter or underscore and not preceded
            // by another ':', so '::' casts and '12:30' are skipped.
            qsizetype f = i + 1;
            while (f < sql.size() && (sql[f].isLetterOrNumber() || sql[f] == QLatin1Char('_')))
                ++f;
            const QString nome = sql.mid(i + 1, f - i - 1);
            // A name repeated in the text is listed once, because Comando binds one value per
            // name. The test is case-sensitive, so :Id and :ID give two entries.
            if (!nomes.contains(nome))
                nomes << nome;
            // The loop's ++i then lands just past the name.
            i = f - 1;
        }
    }
    return nomes;
}

std::tm paraTm(const QDateTime& dh)
{
    // Zero-initialised, so fields not set below hold 0. A tm_isdst of -1 leaves daylight saving
    // undecided.
    std::tm t{};
    const QDate d = dh.date();
    const QTime h = dh.time();
    // std::tm counts years from 1900 and months from 0, so March gives tm_mon 2.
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
    // Inverse of paraTm. Milliseconds are lost both ways, and no time zone is carried.
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min, t.tm_sec));
}

// Texts travel as UTF-8, except through the Windows SQL Server driver, which speaks
// the station's ANSI code page.
bool usaCodigoPagina(const ConexaoBanco& conexao)
{
#ifdef Q_OS_WIN
    return !conexao.sqlite();
#else
    Q_UNUSED(conexao);
    return false;
#endif
}

std::string codificar(const ConexaoBanco& conexao, const QString& s)
{
    // Binding and reading use the same test, so text written through the code page is read back
    // through it.
    return usaCodigoPagina(conexao) ? CodigoPagina::codificar(s).toStdString() : s.toStdString();
}

QString decodificar(const ConexaoBanco& conexao, const std::string& s)
{
    return usaCodigoPagina(conexao) ? CodigoPagina::decodificar(QByteArray::fromStdString(s)) : QString::fromStdString(s);
}

// How a parameter is bound: the statement is prepared for one type per parameter.
char tipoDe(const QVariant& v)
{
    // The setters store only these four kinds or a null. A parameter moving between them changes
    // its letter, and with it rodar's key, so a new Comando is prepared.
    switch (v.typeId()) {
    case QMetaType::Double: return 'r';
    case QMetaType::LongLong: return 'i';
    case QMetaType::QDateTime: return 'd';
    default: return 't';   // text, and NULL of no particular type
    }
}

// A statement prepared once for a session and run again with new values: SOCI keeps
// references to the bound values and to the row, so they live beside it.
struct Comando : ConexaoBanco::Preparado {
    // One slot per parameter with a member for every type; only the member chosen by the type
    // letter is bound and read.
    struct Valor {
        double real = 0;
        long long inteiro = 0;
        std::string texto;
        std::tm data{};
        soci::indicator ind = soci::i_ok;
    };

    Comando(ConexaoBanco& conexao, const QString& sql, const QStringList& nomes, const QString& tipos, bool selecao)
        : st(conexao.sessao())
    {
        // into() and use() must be registered before prepare; define_and_bind then ties them to
        // the parsed statement.
        if (selecao)
            st.exchange(soci::into(linha));
        for (qsizetype i = 0; i < nomes.size(); ++i) {
            // A deque keeps earlier elements at fixed addresses while emplace_back grows it, which
            // the references held by soci::use need.
            Valor& x = valores.emplace_back();
            const std::string n = nomes[i].toStdString();
            switch (tipos[i].toLatin1()) {
            case 'r': st.exchange(soci::use(x.real, x.ind, n)); break;
            case 'i': st.exchange(soci::use(x.inteiro, x.ind, n)); break;
            case 'd': st.exchange(soci::use(x.data, x.ind, n)); break;
            default: st.exchange(soci::use(x.texto, x.ind, n)); break;
            }
        }
        // alloc creates the backend handle that prepararComando sets the query time-out on.
        st.alloc();
        conexao.prepararComando(st);
        st.prepare(sql.toStdString());
        st.define_and_bind();
    }

    void atribuir(const ConexaoBanco& conexao, const QStringList& nomes, const std::map<QString, QVariant>& parametros)
    {
        for (qsizetype i = 0; i < nomes.size(); ++i) {
            // The lookup is upper-cased, as the setters store names, so :id in the text matches
            // texto("ID", ...).
            const auto it = parametros.find(nomes[i].toUpper());
            const QVariant v = it == parametros.end() ? QVariant() : it->second;
            Valor& x = valores[size_t(i)];
            // rodar reuses this Comando only when it computes the same type letters, so the switch
            // writes the member that was bound.
            x.ind = v.isNull() ? soci::i_null : soci::i_ok;
            switch (tipoDe(v)) {
            case 'r': x.real = v.toDouble(); break;
            case 'i': x.inteiro = v.toLongLong(); break;
            case 'd': x.data = paraTm(v.toDateTime()); break;
            default: x.texto = codificar(conexao, v.toString()); break;
            }
        }
    }

    soci::statement st;
    soci::row linha;
    std::deque<Valor> valores;   // in the order of the text
};

QVariant valorDaColuna(const soci::row& r, std::size_t i, const ConexaoBanco& conexao)
{
    if (r.get_indicator(i) == soci::i_null)
        return {};
    switch (r.get_properties(i).get_data_type()) {
    case soci::dt_double:
        return r.get<double>(i);
    case soci::dt_integer:
        // Integer columns widen to qint64, so campoInteiro sees one type whichever integer type
        // the backend reports.
        return static_cast<qint64>(r.get<int>(i));
    case soci::dt_long_long:
        return static_cast<qint64>(r.get<long long>(i));
    case soci::dt_unsigned_long_long:
        return static_cast<qint64>(r.get<unsigned long long>(i));
    case soci::dt_date:
        return deTm(r.get<std::tm>(i));
    default:
        // Any other type is read as text and decoded with the same code-page rule used when
        // binding.
        return decodificar(conexao, r.get<std::string>(i));
    }
}

// The database's own message, without the name of the SOCI routine in front of it.
[[noreturn]] void falhar(const soci::soci_error& e)
{
    // A message such as "abc::run: Timeout" becomes "Timeout".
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
    // Quotes are doubled, so a'b becomes 'a''b'.
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Names are stored upper-cased, so parameter names ignore case, and setting a name again replaces
// its value.
void Consulta::texto(const QString& p, const QString& v) { parametros_[p.toUpper()] = v; }
void Consulta::real(const QString& p, double v) { parametros_[p.toUpper()] = v; }
void Consulta::inteiro(const QString& p, qint64 v) { parametros_[p.toUpper()] = v; }
void Consulta::dataHora(const QString& p, const QDateTime& v) { parametros_[p.toUpper()] = v; }
void Consulta::nulo(const QString& p) { parametros_[p.toUpper()] = QVariant(); }
void Consulta::fechar() { aberta_ = false; linha_.reset(); }
bool Consulta::vazia() const { return !linha_; }

void Consulta::abrir()
{
    // An empty result leaves linha_ reset by linhas, so vazia() reports true.
    const QList<QVariantMap> primeira = linhas(1);
    if (!primeira.isEmpty())
        linha_ = primeira.first().toStdMap();
    aberta_ = true;
}

void Consulta::executar()
{
    fechar();
    ++execucoes_;
    // With no into() bound, execute(true) only runs the statement.
    rodar(false, [](soci::statement& st, soci::row&) { st.execute(true); });
}

QList<QVariantMap> Consulta::linhas(int maximo)
{
    fechar();
    QList<QVariantMap> todas;
    rodar(true, [&](soci::statement& st, soci::row& r) {
        // execute(true) already fetches the first row into r. Because the for-step fetches before
        // the size test, up to one row more than maximo may be fetched but is not kept.
        for (bool ha = st.execute(true); ha && todas.size() < maximo; ha = st.fetch()) {
            QVariantMap linha;
            for (std::size_t i = 0; i < r.size(); ++i)
                linha[QString::fromStdString(r.get_properties(i).get_name()).toUpper()] = valorDaColuna(r, i, conexao_);
            todas.append(std::move(linha));
        }
    });
    return todas;
}

void Consulta::rodar(bool selecao, const std::function<void(soci::statement&, soci::row&)>& executar)
{
    // The statement is parsed once per session, text and parameter types; only the
    // values change between runs.
    const bool sqlite = conexao_.sqlite();
    // Translation and name listing are redone only when the text or the backend has changed since
    // the last run.
    if (sql_ != sqlPreparado_ || sqlite != sqlite_) {
        sqlPreparado_ = sql_;
        sqlite_ = sqlite;
        sqlTraduzido_ = conexao_.traduzir(sql_);
        nomes_ = parametrosDoTexto(sqlTraduzido_);
    }
    QString tipos;
    for (const QString& nome : nomes_) {
        const auto it = parametros_.find(nome.toUpper());
        tipos += QLatin1Char(tipoDe(it == parametros_.end() ? QVariant() : it->second));
    }
    // For "select * from T where A = :A and B = :B" with A set by inteiro and B by texto, the key
    // is "sit", a newline, then the translated text.
    const std::string chave = (QString(QLatin1Char(selecao ? 's' : 'x')) + tipos + QLatin1Char('\n') + sqlTraduzido_).toStdString();
    try {
        auto* c = static_cast<Comando*>(conexao_.preparado(chave));
        if (!c)
            c = static_cast<Comando*>(&conexao_.guardarPreparado(
                chave, std::make_unique<Comando>(conexao_, sqlTraduzido_, nomes_, tipos, selecao)));
        c->atribuir(conexao_, nomes_, parametros_);
        // The guard runs liberarCursor whether executar returns or throws, so a kept statement
        // holds no cursor between runs.
        const auto liberar = qScopeGuard([&] { conexao_.liberarCursor(c->st); });
        executar(c->st, c->linha);
    } catch (const soci::soci_error& e) {
        // A statement that failed is made anew next time.
        conexao_.descartarPreparado(chave);
        // Only soci_error is caught here. An Erro, such as the one sessao() raises with no open
        // connection, passes out without a failure being counted.
        conexao_.anotarFalha();
        falhar(e);
    }
}

QVariant Consulta::campo(const QString& coluna) const
{
    if (!linha_)
        return {};
    const auto it = linha_->find(coluna.toUpper());
    return it == linha_->end() ? QVariant() : it->second;
}

// A missing row or column yields a null QVariant, which these readers turn into 0, an empty text
// or an invalid QDateTime.
double Consulta::campoReal(const QString& c) const { return campo(c).toDouble(); }
qint64 Consulta::campoInteiro(const QString& c) const { return campo(c).toLongLong(); }
QString Consulta::campoTexto(const QString& c) const { return campo(c).toString(); }
QDateTime Consulta::campoDataHora(const QString& c) const { return campo(c).toDateTime(); }
