#include "adapters/vltech/FormatosVLTech.h"

#include "base/Regional.h"

namespace {

QString campo(const QString& texto, int posicao, int largura)
{
    return texto.mid(posicao - 1, largura);
}

// The field read as a number and divided by its scale; 0 unless it reads as a number > 0.
double numero(const QString& texto, double escala)
{
    double v = 0;
    return Regional::tentarLerNumero(texto, v) && v > 0 ? v / escala : 0;
}

// "dd/mm/yy hh:mm:ss" (or a date alone) in the regional form; now when it does not read.
QDateTime dataHora(const QString& texto)
{
    const QString t = texto.trimmed();
    const qsizetype espaco = t.indexOf(QLatin1Char(' '));
    try {
        if (espaco < 0)
            return Regional::soData(Regional::lerData(t));
        return QDateTime(Regional::lerData(t.left(espaco)), Regional::lerHora(t.mid(espaco + 1)));
    } catch (const std::exception&) {
        return QDateTime::currentDateTime();
    }
}

}

double TruncarDecimais(int decimais, double x)
{
    const QString texto = Regional::numeroGeral(x);
    QString copia;
    int contados = 0;
    for (const QChar c : texto) {
        copia += c;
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
    a.st_full = texto;
    a.TipoBomba = campo(texto, 1, 2);
    a.nBico = campo(texto, 3, 2);
    a.Sequencial = campo(texto, 5, 3);
    a.AbastValido = campo(texto, 8, 2);
    a.Valor = campo(texto, 10, 8);
    a.nValor = numero(a.Valor, 100);
    a.Volume = campo(texto, 18, 8);
    a.nVolume = numero(a.Volume, 1000);
    a.PPU = campo(texto, 26, 4);
    a.nPPU = 0;
    const double ppu = numero(a.PPU, 1000);
    a.nPPU = ppu > 0 ? ppu : precoManual(a);
    a.EI = campo(texto, 30, 10);
    a.nEI = numero(a.EI, 100);
    a.EF = campo(texto, 40, 10);
    a.nEF = numero(a.EF, 100);
    a.idFunc = campo(texto, 50, 10);
    a.idClie = campo(texto, 60, 10);
    a.DataHora = campo(texto, 70, 17);
    a.DTDataHora = dataHora(a.DataHora);
}

void lerDadosAtuaisVLTech(const QString& texto, TEncerrantes& e)
{
    e.Autorizacao = campo(texto, 1, 2);
    e.Estado = campo(texto, 3, 2);
    e.ContErros = campo(texto, 5, 3);
    e.Valor = campo(texto, 8, 8);
    e.nValor = numero(e.Valor, 100);
    e.Volume = campo(texto, 16, 8);
    e.nVolume = numero(e.Volume, 100);
    e.PPU = campo(texto, 24, 4);
    e.nPPU = numero(e.PPU, 1000);
    e.Encerrante = campo(texto, 28, 10);
    e.nEncerrante = numero(e.Encerrante, 100);
    e.idFunc = campo(texto, 38, 10);
    e.idClie = campo(texto, 48, 10);
    e.ContAbast = campo(texto, 58, 5);
    if (!(e.nVolume > 0) && e.nValor > 0 && e.nPPU > 0)
        e.nVolume = TruncarDecimais(4, e.nValor / e.nPPU);
}
