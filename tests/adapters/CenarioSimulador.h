#pragma once
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

// Scenario files for the stand-in libraries: each one names a new file, so the
// stand-in starts a fresh concentrator; the journal is read back beside it.
class CenarioSimulador {
public:
    QString pasta() const { return pasta_.path(); }

    void usar(const QJsonObject& cenario)
    {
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
