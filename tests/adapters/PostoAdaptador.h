#pragma once
// What the adapter tests share: the service's pieces an adapter works on over a fresh
// demonstration station database, each vendor's adapter on its stand-in, and readers
// of what the adapter left behind (Memo1, LogAutomacao.txt, the stored fueling).
#include "adapters/companytec/AdaptadorCompanytec.h"
#include "adapters/hiro/AdaptadorHiro.h"
#include "adapters/vltech/AdaptadorVLTech.h"
#include "base/Erro.h"
#include "base/LogTela.h"
#include "command/FilaComandos.h"
#include "tests/suporte/PostoTeste.h"

#include <QRegularExpression>
#include <QTest>

// The station service's side: database, state, command queue, fueling log and price
// bookkeeping.
struct Estacao {
    PostoTeste banco;
    Tdm& dm = banco.dm;
    EstadoPosto estado;
    FilaComandos fila;
    LogTela memo1;
    int escrituracoes = 0;
    QString erroEscrituracao;   // set: the price bookkeeping raises it
    Adaptador* geral = nullptr; // the adapter, whatever its vendor

    virtual ~Estacao() = default;
    // The link as the service's start leaves it.
    virtual void abrir() {}
    void ciclo() { geral->processar(); }

    AmbienteAdaptador ambiente() { return {estado, dm, fila, memo1}; }
    Escrituracao escrituracao()
    {
        return [this](const RegistroComando&) {
            ++escrituracoes;
            if (!erroEscrituracao.isEmpty())
                throw Erro(erroEscrituracao);
        };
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
        fila.postar(r);
    }
    RegistroComando registro() const { return *fila.registro(); }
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

template <class A>
struct PostoAdaptador : Estacao {
    A adaptador;

    // 'extras': the adapter's own arguments after the environment and the bookkeeping.
    template <class... Extras>
    explicit PostoAdaptador(Extras&&... extras) : adaptador(ambiente(), escrituracao(), std::forward<Extras>(extras)...)
    {
        geral = &adaptador;
    }
};

// Each vendor's adapter on its stand-in beside the test, without the fixed pauses.
struct PostoCompanytec : PostoAdaptador<AdaptadorCompanytec> {
    explicit PostoCompanytec(const QString& pastaBiblioteca = QStringLiteral(BRIMO_BIN_DIR))
        : PostoAdaptador(pastaBiblioteca)
    {
        adaptador.definirPausaRede(std::chrono::milliseconds(0));
    }
};

// Hiro numbers nozzles in decimal: the station's nozzle codes follow.
struct PostoHiro : PostoAdaptador<AdaptadorHiro> {
    explicit PostoHiro(const QString& pastaBiblioteca = QStringLiteral(BRIMO_BIN_DIR))
        : PostoAdaptador(fabricaComunicacaoDelphi(pastaBiblioteca))
    {
        adaptador.definirPausaGravacao(std::chrono::milliseconds(0));
        banco.executar(QStringLiteral("update BICOS set NRBICO_CONCENTRADOR=cast(POSICAO_ST_CONCENTRADOR as text)"));
    }
};

// The fixed waits are recorded, not slept.
struct PostoVLTech : PostoAdaptador<AdaptadorVLTech> {
    QList<int> esperas;

    explicit PostoVLTech(const QString& pastaBiblioteca = QStringLiteral(BRIMO_BIN_DIR)) : PostoAdaptador(pastaBiblioteca)
    {
        adaptador.definirEspera([this](int ms) { esperas << ms; });
    }
    // The port open, the records of the opening forgotten.
    void abrir() override
    {
        adaptador.ConectarVLTech();
        esperas.clear();
        memo1.limpar();
    }
};

// A vendor's station by its name ("COMPANYTEC", "HIRO", "VLTECH").
inline std::unique_ptr<Estacao> novaEstacao(const QString& fornecedor, const QString& pasta = QStringLiteral(BRIMO_BIN_DIR))
{
    if (fornecedor == QLatin1String("COMPANYTEC"))
        return std::make_unique<PostoCompanytec>(pasta);
    if (fornecedor == QLatin1String("HIRO"))
        return std::make_unique<PostoHiro>(pasta);
    return std::make_unique<PostoVLTech>(pasta);
}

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
