#pragma once
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

// Scenario files for the stand-in libraries: each one names a new file, so the
// stand-in starts a fresh concentrator; the journal is read back beside it. A scenario
// starts where the service's start leaves the library, with the link open, unless it
// says "linkAberto": false.
class CenarioSimulador {
public:
    QString pasta() const { return pasta_.path(); }

    void usar(QJsonObject cenario)
    {
        if (!cenario.contains(QStringLiteral("linkAberto")))
            cenario.insert(QStringLiteral("linkAberto"), true);
        arquivo_ = pasta_.filePath(QStringLiteral("cenario%1.json").arg(++numero_));
        QFile f(arquivo_);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cenário não gravado");
        f.write(QJsonDocument(cenario).toJson());
        f.close();
        qputenv("BRIMO_SIMULADOR", arquivo_.toUtf8());
    }

    QStringList diario() const
    {
        QFile f(arquivo_ + QStringLiteral(".diario"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The stand-in's nozzle prices after the last change (code -> preco, precoNivel1, precoNivel2).
    QJsonObject precos() const
    {
        QFile f(arquivo_ + QStringLiteral(".precos"));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }

private:
    QTemporaryDir pasta_;
    QString arquivo_;
    int numero_ = 0;
};

// The journal lines of calls to 'funcao', without the client object numbers.
inline QStringList chamadasDoDiario(const QStringList& diario, const QString& funcao)
{
    static const QRegularExpression cliente(QStringLiteral(" cliente=\\d+"));
    QStringList r;
    for (QString l : diario)
        if (l.startsWith(funcao + QLatin1Char(' ')))
            r << l.remove(cliente);
    return r;
}

// A good fueling of each vendor's stand-in ("COMPANYTEC", "HIRO", "VLTECH") on nozzle
// 02 (Hiro: 3), then what a test changes ('hiro': the Hiro object's own members).
inline QJsonObject abastecimentoBom(const QString& fornecedor, const QJsonObject& mudancas = {},
                                    const QJsonObject& hiro = {})
{
    const auto mudar = [](QJsonObject a, const QJsonObject& m) {
        for (auto it = m.begin(); it != m.end(); ++it)
            a[it.key()] = it.value();
        return a;
    };
    if (fornecedor == QLatin1String("COMPANYTEC"))
        return mudar({{"bico", "02"}, {"valor", 100.0}, {"litros", 16.669}, {"precoUnitario", 5.999},
                      {"duracao", "00:01:20"}, {"data", "15/03/2024"}, {"hora", "14:35"},
                      {"textoBruto", "CT02 0100000 16669 5999"}, {"registro", 1234}, {"encerrante", 123456.78}},
                     mudancas);
    if (fornecedor == QLatin1String("VLTECH"))
        return mudar({{"bico", "02"}, {"valor", 59.71}, {"litros", 10.123}, {"precoUnitario", 5.899},
                      {"encerranteInicial", 1000.0}, {"encerrante", 1010.12}, {"data", "15/03/2024"},
                      {"hora", "14:35"}, {"registro", 123}, {"valido", "00"}},
                     mudancas);
    QJsonObject a = mudar({{"bico", "03"}, {"valor", 50.0}, {"litros", 10.0}, {"precoUnitario", 5.0},
                           {"textoBruto", "HR03 50,00"}, {"registro", 1234}, {"encerrante", 123456.78}},
                          mudancas);
    a["hiro"] = mudar({{"dataHora", "15/03/2024 14:35:10"}, {"tempo", 80}}, hiro);
    return a;
}
