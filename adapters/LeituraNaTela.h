#pragma once
// What every concentrator adapter shows the same way: the block of a fueling just
// read on the fueling log Memo1, the link captions and the link error line.
#include <QString>

#include <exception>
#include <optional>

class LogTela;

// A fueling as Memo1 shows it.
struct AbastecimentoNaTela {
    QString titulo;                 // the time-stamped heading ("- Lendo Abastecimento ")
    std::optional<QString> cartao;  // the "Cartão: " line, when there is one
    double valor = 0;
    double litros = 0;
    double precoUnitario = 0;
    QString canal;
};

// An empty line, the heading, the card, "R$: ", "LT: ", "PU: " and "Canal: ". The
// date lines follow after the adapter's date validation (mostrarDataHora).
void mostrarAbastecimento(LogTela& memo1, const AbastecimentoNaTela& a);
void mostrarDataHora(LogTela& memo1, const QString& data, const QString& hora);

// "Erro Conexão: " + time stamp + "-" + the message (the text before the stamp).
void mostrarErroConexao(LogTela& memo1, const std::exception& erro);

// The captions of LabelPorta and LabelIP after a link test.
QString legendaSerial(bool conectado, int porta);      // "CONECTADO: COM3" / "ERRO SERIAL"
QString legendaRede(bool conectado, const QString& ip); // "CONECTADO: 10.0.0.9" / "ERRO REDE"
