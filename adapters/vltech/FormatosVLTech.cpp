/*
 * Parses the fixed-width strings of the VLTech library into TAbastecimento and TEncerrantes,
 * keeping each number's received text beside its scaled value, and cuts decimals through the
 * regional text form. Field positions are 1-based, as in the string layout.
 */
#include "adapters/vltech/FormatosVLTech.h"

#include "base/Regional.h"

namespace {

QString campo(const QString& texto, int posicao, int largura)
{
    // A field that runs past the end of the text comes back short or empty.
    return texto.mid(posicao - 1, largura);
}

// A number field: its text twin, and its numeric twin divided by the scale, 0 unless
// the text reads as a number greater than 0.
template <class R>
void numero(const QString& texto, int posicao, int largura, R& r, QString R::*campoTexto, double R::*campoNumero,
            double escala)
{
    r.*campoTexto = campo(texto, posicao, largura);
    r.*campoNumero = 0;
    double v = 0;
    // A field that is zero, negative or unreadable becomes 0 with its text kept; for example,
    // Valor "00005799" at scale 100 gives 57.99.
    if (Regional::tentarLerNumero(r.*campoTexto, v) && v > 0)
        r.*campoNumero = v / escala;
}

// "dd/mm/yy hh:mm:ss" (or a date alone) in the regional form; now when it does not read.
QDateTime dataHora(const QString& texto)
{
    const QString t = texto.trimmed();
    const qsizetype espaco = t.indexOf(QLatin1Char(' '));
    try {
        // A date without a time is taken at midnight.
        if (espaco < 0)
            return Regional::soData(Regional::lerData(t));
        return QDateTime(Regional::lerData(t.left(espaco)), Regional::lerHora(t.mid(espaco + 1)));
    } catch (const std::exception&) {
        // An unreadable date never stops the parse.
        return QDateTime::currentDateTime();
    }
}

}

double TruncarDecimais(int decimais, double x)
{
    const QString texto = Regional::numeroDecimal(x);
    QString copia;
    int contados = 0;
    for (const QChar c : texto) {
        copia += c;
        // Counting starts at the ',' separator, so text without one is kept whole. With 2
        // decimals, "3,14159" stops after "3,14", because the count reaches 3 at the '4'.
        if (contados > 0 || c == QLatin1Char(','))
            ++contados;
        if (contados > decimais)
            break;
    }
    return Regional::lerNumero(copia);
}

void lerAbastecimentoVLTech(const QString& texto, TAbastecimento& a,
                            const std::function<double(const TAbastecimento&)>& precoManual)
{
    using T = TAbastecimento;
    a.st_full = texto;
    a.TipoBomba = campo(texto, 1, 2);
    a.nBico = campo(texto, 3, 2);
    a.Sequencial = campo(texto, 5, 3);
    a.AbastValido = campo(texto, 8, 2);
    numero(texto, 10, 8, a, &T::Valor, &T::nValor, 100);
    numero(texto, 18, 8, a, &T::Volume, &T::nVolume, 1000);
    numero(texto, 26, 4, a, &T::PPU, &T::nPPU, 1000);
    // The callback gets the record as parsed so far, before the totalizers, card fields and date
    // are filled.
    if (!(a.nPPU > 0))
        a.nPPU = precoManual(a);
    numero(texto, 30, 10, a, &T::EI, &T::nEI, 100);
    numero(texto, 40, 10, a, &T::EF, &T::nEF, 100);
    a.idFunc = campo(texto, 50, 10);
    a.idClie = campo(texto, 60, 10);
    a.DataHora = campo(texto, 70, 17);
    a.DTDataHora = dataHora(a.DataHora);
}

void lerDadosAtuaisVLTech(const QString& texto, TEncerrantes& e)
{
    using T = TEncerrantes;
    e.Autorizacao = campo(texto, 1, 2);
    e.Estado = campo(texto, 3, 2);
    e.ContErros = campo(texto, 5, 3);
    numero(texto, 8, 8, e, &T::Valor, &T::nValor, 100);
    // Unlike the fueling string, the volume here is in hundredths.
    numero(texto, 16, 8, e, &T::Volume, &T::nVolume, 100);
    numero(texto, 24, 4, e, &T::PPU, &T::nPPU, 1000);
    numero(texto, 28, 10, e, &T::Encerrante, &T::nEncerrante, 100);
    e.idFunc = campo(texto, 38, 10);
    e.idClie = campo(texto, 48, 10);
    e.ContAbast = campo(texto, 58, 5);
    // The volume is rebuilt from amount and price, as in the repair rules.
    if (!(e.nVolume > 0) && e.nValor > 0 && e.nPPU > 0)
        e.nVolume = TruncarDecimais(4, e.nValor / e.nPPU);
}
