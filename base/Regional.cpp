/*
 * Formats and parses numbers with a comma as the decimal separator and dots between thousands, and
 * dates and times as dd/MM/yyyy and HH:mm:ss. formatarNumero reads a pattern into a Padrao and
 * takes the value's 15 significant digits. It rounds half up at the last kept decimal, then pads
 * or trims both parts as the pattern asks. The try readers return false on bad text; the others
 * raise Erro with a Portuguese message.
 */
#include "base/Regional.h"

#include "base/Erro.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Padrao {
    bool milhar = false;
    int minInteiros = 0;
    int minDecimais = 0;
    int maxDecimais = 0;
};

// Only the section before the first ';' is read. "#,##0.00" gives milhar true, minInteiros 1 and
// two decimals both ways. "0.0##" gives minInteiros 1, minDecimais 1 and maxDecimais 3.
Padrao lerPadrao(const QString& padrao)
{
    Padrao p;
    const QString secao = padrao.section(';', 0, 0);
    const int ponto = secao.indexOf('.');
    const QString inteira = ponto < 0 ? secao : secao.left(ponto);
    const QString fracao = ponto < 0 ? QString() : secao.mid(ponto + 1);
    p.milhar = inteira.contains(',');
    const int primeiroZero = inteira.indexOf('0');
    // Only the '0' and '#' characters from the first '0' on are counted, so "#,##0" asks for one
    // integer digit and "00" for two.
    if (primeiroZero >= 0)
        for (int i = primeiroZero; i < inteira.size(); ++i)
            if (inteira[i] == '0' || inteira[i] == '#')
                ++p.minInteiros;
    for (int i = 0; i < fracao.size(); ++i) {
        if (fracao[i] == '0') {
            p.maxDecimais = i + 1;
            p.minDecimais = i + 1;
        } else if (fracao[i] == '#') {
            p.maxDecimais = i + 1;
        }
    }
    return p;
}

// The value's 15 significant digits as a digit string and the count of digits
// before the decimal point (may be negative or beyond the string).
void digitos15(double v, QString& digitos, int& antesDoPonto)
{
    char buf[64];
    // 1234.5 gives "1.23450000000000e+03", so the digits are "123450000000000" and antesDoPonto is
    // 4. 0.05 gives antesDoPonto -1.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    const QString s = QString::fromLatin1(buf);
    const int e = s.indexOf('e');
    digitos = s.left(e).remove('.');
    antesDoPonto = s.mid(e + 1).toInt() + 1;
}

QString agrupar(const QString& inteiros)
{
    QString r;
    const int n = inteiros.size();
    for (int i = 0; i < n; ++i) {
        // "1234567" becomes "1.234.567".
        if (i > 0 && (n - i) % 3 == 0)
            r += '.';
        r += inteiros[i];
    }
    return r;
}

[[noreturn]] void falhar(const QString& modelo, const QString& texto)
{
    throw Erro(modelo.arg(texto));
}

}

QString Regional::formatarNumero(const QString& padrao, double valor)
{
    const Padrao p = lerPadrao(padrao);
    QString digitos;
    int antes = 0;
    // Zero, NaN and the infinities all format as zero.
    if (valor == 0 || !std::isfinite(valor)) {
        digitos = QStringLiteral("0");
        antes = 1;
    } else {
        digitos15(valor, digitos, antes);
    }
    // Place the digits on a fixed grid: integer digits, then exactly maxDecimais + 1.
    if (antes < 1) {
        // For 0.05, antes is -1, so two zeros are prepended to give "00500…" with antes 1: integer
        // part "0", decimals "05…".
        digitos = QString(1 - antes, '0') + digitos;
        antes = 1;
    }
    // The kept digits end at maxDecimais; the digit just after them decides the rounding.
    const int manter = antes + p.maxDecimais;
    if (digitos.size() < manter + 1)
        digitos += QString(manter + 1 - digitos.size(), '0');
    // For 2.345 at two decimals, the digits read "2345…" even though the double lies just below.
    // Digit 3 is '5', so the result rounds up to "2,35".
    const bool sobe = digitos[manter] >= '5';
    digitos.truncate(manter);
    if (sobe) {
        int i = manter - 1;
        for (; i >= 0; --i) {
            if (digitos[i] == '9') {
                digitos[i] = '0';
            } else {
                digitos[i] = QChar(digitos[i].unicode() + 1);
                break;
            }
        }
        // A carry past the first digit: 9.996 at two decimals turns "999" into "000", then
        // prepends '1' and sets antes to 2, giving "10,00".
        if (i < 0) {
            digitos.prepend('1');
            ++antes;
        }
    }
    QString inteiros = digitos.left(antes);
    QString decimais = digitos.mid(antes);
    while (inteiros.size() > 1 && inteiros[0] == '0')
        inteiros.remove(0, 1);
    // A pattern with no integer zero, such as "#.##", formats 0.5 as ",5".
    if (inteiros == QLatin1String("0") && p.minInteiros == 0)
        inteiros.clear();
    if (inteiros.size() < p.minInteiros)
        inteiros.prepend(QString(p.minInteiros - inteiros.size(), '0'));
    while (decimais.size() > p.minDecimais && decimais.endsWith('0'))
        decimais.chop(1);
    // Zero is judged on the rounded digits, so -0.001 with "0.00" prints "0,00" without a sign.
    const bool zero = !digitos.contains(QRegularExpression(QStringLiteral("[1-9]")));
    QString r = p.milhar ? agrupar(inteiros) : inteiros;
    if (!decimais.isEmpty())
        r += ',' + decimais;
    if (valor < 0 && !zero)
        r.prepend('-');
    return r;
}

QString Regional::numeroGeral(double valor)
{
    // Uses 15 significant digits, so very large or small values keep an exponent, as in 1e20
    // giving "1e+20".
    QString s = QString::number(valor, 'g', 15);
    s.replace('.', ',');
    return s;
}

QString Regional::numeroDecimal(double valor)
{
    QString s = QString::number(valor, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // The same 15 significant digits, written out in full.
        const int expoente = s.mid(e + 1).toInt();
        // 1e20 has exponent 20 and zero decimals, so it is written out with all 21 digits. 1.5e-7
        // gets 21 decimals, trimmed to "0,00000015".
        s = QString::number(valor, 'f', std::max(0, 14 - expoente));
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
    }
    s.replace('.', ',');
    return s;
}

bool Regional::tentarLerNumero(const QString& texto, double& valor)
{
    // Only a comma is taken as the decimal separator: "1,5", ",5" and "2e3" pass, while "1.5" and
    // thousands dots are refused.
    static const QRegularExpression forma(
        QStringLiteral("^\\s*[+-]?(\\d+(,\\d*)?|,\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!forma.match(texto).hasMatch())
        return false;
    bool ok = false;
    // The comma becomes a dot so the C locale reads it, whatever the system locale is.
    valor = QLocale::c().toDouble(texto.trimmed().replace(',', '.'), &ok);
    return ok;
}

double Regional::lerNumero(const QString& texto)
{
    double v = 0;
    if (!tentarLerNumero(texto, v))
        falhar(QStringLiteral("'%1' não é um valor de ponto flutuante válido"), texto);
    return v;
}

bool Regional::tentarLerInteiro(const QString& texto, int& valor)
{
    QString s = texto;
    // Only leading spaces are skipped; a trailing space makes the text fail.
    while (s.startsWith(' '))
        s.remove(0, 1);
    bool negativo = false;
    if (s.startsWith('-') || s.startsWith('+')) {
        negativo = s.startsWith('-');
        s.remove(0, 1);
    }
    int base = 10;
    // Hexadecimal is marked by '$' or "0x" after the sign: "-$FF" gives -255.
    if (s.startsWith('$')) {
        base = 16;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s.remove(0, 2);
    }
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression hexa(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!(base == 10 ? decimal : hexa).match(s).hasMatch())
        return false;
    bool ok = false;
    // A digit string beyond the range of qint64 fails here.
    const qint64 v = s.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qint64 assinado = negativo ? -v : v;
    // Decimal values must fit in 32 bits: "2147483648" is refused, while "-2147483648" is taken.
    if (base == 10 && (assinado < INT32_MIN || assinado > INT32_MAX))
        return false;
    if (base == 16 && v > 0xFFFFFFFFLL)
        return false;
    // Hexadecimal up to FFFFFFFF wraps into int before the sign is applied: "$FFFFFFFF" gives -1.
    valor = base == 16 ? int(quint32(v)) * (negativo ? -1 : 1) : int(assinado);
    return true;
}

int Regional::lerInteiro(const QString& texto)
{
    int v = 0;
    if (!tentarLerInteiro(texto, v))
        falhar(QStringLiteral("'%1' não é um valor inteiro válido"), texto);
    return v;
}

QDate Regional::lerData(const QString& texto)
{
    static const QRegularExpression forma(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{1,4})\\s*$"));
    const auto m = forma.match(texto);
    if (m.hasMatch()) {
        int ano = m.captured(3).toInt();
        // A one- or two-digit year is taken as 2000 onwards ("1/2/24" gives 2024); a three-digit
        // year stays as written.
        if (m.captured(3).size() <= 2)
            ano += 2000;
        // QDate rejects impossible days such as 31/02, which then fall through to the error.
        const QDate d(ano, m.captured(2).toInt(), m.captured(1).toInt());
        if (d.isValid())
            return d;
    }
    falhar(QStringLiteral("'%1' não é uma data válida"), texto);
}

QTime Regional::lerHora(const QString& texto)
{
    static const QRegularExpression forma(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(:(\\d{1,2}))?\\s*$"));
    const auto m = forma.match(texto);
    if (m.hasMatch()) {
        // Seconds are optional: "8:05" gives 08:05:00. QTime rejects an hour of 24.
        const QTime t(m.captured(1).toInt(), m.captured(2).toInt(),
                      m.captured(4).isEmpty() ? 0 : m.captured(4).toInt());
        if (t.isValid())
            return t;
    }
    falhar(QStringLiteral("'%1' não é um horário válido"), texto);
}

QString Regional::data(const QDate& d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString Regional::hora(const QTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString Regional::dataHora(const QDateTime& dh)
{
    return data(dh.date()) + ' ' + hora(dh.time());
}

QString Regional::carimbo()
{
    return dataHora(QDateTime::currentDateTime());
}

QDateTime Regional::origem()
{
    // Time zero is midnight of 30/12/1899; horaDoDia puts a bare time of day on that same date.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QDateTime Regional::horaDoDia(const QTime& t)
{
    return QDateTime(QDate(1899, 12, 30), t);
}

QDateTime Regional::soData(const QDate& d)
{
    // Midnight at the start of the given day.
    return QDateTime(d, QTime(0, 0));
}
