/*
 * Formats, for Memo1 and the link labels, the fueling block, the date lines, the link error line
 * and the link captions.
 */
#include "adapters/LeituraNaTela.h"

#include "base/Erro.h"
#include "base/LogTela.h"
#include "base/Regional.h"

void mostrarAbastecimento(LogTela& memo1, const AbastecimentoNaTela& a)
{
    // The patterns go through Regional::formatarNumero, so separators follow its regional rules.
    // Money gets two places, while litres and unit price get three.
    static const QString duasCasas = QStringLiteral("###,###,##0.00");
    static const QString tresCasas = QStringLiteral("###,###,##0.000");
    memo1.adicionar(QString());
    memo1.adicionarComHora(a.titulo);
    if (a.cartao)
        memo1.adicionar(QStringLiteral("Cartão: ") + *a.cartao);
    memo1.adicionar(QStringLiteral("R$: ") + Regional::formatarNumero(duasCasas, a.valor));
    memo1.adicionar(QStringLiteral("LT: ") + Regional::formatarNumero(tresCasas, a.litros));
    memo1.adicionar(QStringLiteral("PU: ") + Regional::formatarNumero(tresCasas, a.precoUnitario));
    memo1.adicionar(QStringLiteral("Canal: ") + a.canal);
}

void mostrarDataHora(LogTela& memo1, const QString& data, const QString& hora)
{
    memo1.adicionar(QStringLiteral("Data: ") + data);
    memo1.adicionar(QStringLiteral("Hora: ") + hora);
}

void mostrarErroConexao(LogTela& memo1, const std::exception& erro)
{
    memo1.adicionar(QStringLiteral("Erro Conexão: ") + Regional::carimbo() + QLatin1Char('-') + mensagemDe(erro));
}

QString legendaSerial(bool conectado, int porta)
{
    // The serial caption prefixes the bare number with COM, so port 3 reads "CONECTADO: COM3". A
    // failed test shows a fixed text with no port.
    return conectado ? QStringLiteral("CONECTADO: COM") + QString::number(porta) : QStringLiteral("ERRO SERIAL");
}

QString legendaRede(bool conectado, const QString& ip)
{
    return conectado ? QStringLiteral("CONECTADO: ") + ip : QStringLiteral("ERRO REDE");
}
