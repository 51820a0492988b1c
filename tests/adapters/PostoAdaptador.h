#pragma once
// What the adapter tests share: the service's pieces an adapter works on over a fresh
// demonstration station database, and readers of what the adapter left behind
// (Memo1, LogAutomacao.txt, the stored fueling).
#include "base/Erro.h"
#include "base/LogTela.h"
#include "base/Temporizador.h"
#include "command/FilaComandos.h"
#include "service/Adaptador.h"
#include "tests/suporte/PostoTeste.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

template <class Adaptador>
struct PostoAdaptador {
    PostoTeste banco;
    Tdm& dm = banco.dm;
    EstadoPosto estado;
    QPlainTextEdit caixa;
    LogTela memo1{&caixa};
    Temporizador timer1{2000};
    QLabel labelPorta, labelIP;
    int escrituracoes = 0;
    QString erroEscrituracao;   // set: the price bookkeeping raises it
    Adaptador adaptador;

    // 'extras': the adapter's own arguments after the environment and the bookkeeping.
    template <class... Extras>
    explicit PostoAdaptador(Extras&&... extras)
        : adaptador({estado, dm, memo1, timer1, labelPorta, labelIP},
                    [this](const RegistroComando&) {
                        ++escrituracoes;
                        if (!erroEscrituracao.isEmpty())
                            throw Erro(erroEscrituracao);
                    },
                    std::forward<Extras>(extras)...)
    {
    }

    void comando(const QString& COMANDO, const QString& BICO, double PRECO = 0, double DECIMAL = 0,
                 const QString& NRBICO = {})
    {
        RegistroComando r;
        r.COMANDO = COMANDO;
        r.BICO = BICO;
        r.PRECO = PRECO;
        r.DECIMAL = DECIMAL;
        r.NRBICO = NRBICO;
        dm.cdsEncerrante.postar(r);
    }
    RegistroComando registro() const { return *dm.cdsEncerrante.registro(); }
    qint64 linhasGravadas() { return banco.contar(QStringLiteral("BICOSABAST")); }
    QString statusBicosap(int posicao)
    {
        return banco.consultar(QStringLiteral("select status from BICOSAP where POSICAO_ST_CONCENTRADOR=%1").arg(posicao))
            .campoTexto(QStringLiteral("status"));
    }

    // The stored fueling's columns against the expected values.
    void conferirLinha(const QVariantMap& esperado)
    {
        Consulta& linha = banco.consultar(QStringLiteral("select * from BICOSABAST"));
        for (auto it = esperado.begin(); it != esperado.end(); ++it) {
            const QString& coluna = it.key();
            switch (it.value().typeId()) {
            case QMetaType::Double:
                QVERIFY2(qFuzzyCompare(linha.campoReal(coluna), it.value().toDouble()),
                         qPrintable(coluna + QLatin1Char('=') + QString::number(linha.campoReal(coluna), 'g', 15)));
                break;
            case QMetaType::Int:
                QVERIFY2(linha.campoInteiro(coluna) == it.value().toInt(), qPrintable(coluna));
                break;
            case QMetaType::QDateTime:
                QVERIFY2(linha.campoDataHora(coluna) == it.value().toDateTime(),
                         qPrintable(coluna + QLatin1Char('=') + linha.campoDataHora(coluna).toString(Qt::ISODate)));
                break;
            default:
                QVERIFY2(linha.campoTexto(coluna) == it.value().toString(),
                         qPrintable(coluna + QLatin1Char('=') + linha.campoTexto(coluna)));
            }
        }
    }
};



// Memo1's lines, a leading time stamp shown as "@".
inline QStringList linhasMemo(const LogTela& memo1)
{
    static const QRegularExpression carimbo(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"));
    if (memo1.linhas() == 0)
        return {};
    QStringList r;
    for (QString l : memo1.texto().split(QLatin1Char('\n')))
        r << l.replace(carimbo, QStringLiteral("@"));
    return r;
}

// Memo1 holds just the link error line "Erro Conexão: " + time stamp + "-" + a message
// beginning with 'mensagem'.
inline bool soErroConexao(const LogTela& memo1, const QString& mensagem)
{
    const QString t = memo1.texto();
    static const QRegularExpression forma(QString::fromUtf8("^Erro Conexão: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d-"));
    const QRegularExpressionMatch m = forma.match(t);
    return m.hasMatch() && t.mid(m.capturedLength()).startsWith(mensagem) && !t.contains(QLatin1Char('\n'));
}
