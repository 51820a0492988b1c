#pragma once
// The last calls to the concentrator library or COM server, kept in memory in a
// bounded ring for the status page: what was asked, what came back, how long it took.
// A call repeating the newest one (name, arguments and result) is folded into it: a
// still station's status reads take one entry, with their count and latest time.
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <type_traits>

class RastroChamadas {
public:
    static constexpr int Capacidade = 200;

    struct Chamada {
        qint64 quando = 0;   // ms since the epoch (cheap to take in a cycle)
        QString nome;
        QString argumentos;
        QString resultado;
        qint64 duracaoUs = 0;
        int vezes = 1;   // the same call with the same result, one after the other
    };

    // The ring of this process; every binding records there.
    static RastroChamadas& doProcesso();

    void registrar(Chamada chamada);
    QList<Chamada> ultimas() const;   // newest first
    quint64 geracao() const;          // grows with every call recorded

    // Runs 'chamada' (the library call itself), records it with its arguments and result
    // and gives its result. An error it raises is recorded and passes through.
    template <class F, class... A>
    static auto rastrear(const char* nome, F&& chamada, const A&... argumentos)
    {
        Chamada c{QDateTime::currentMSecsSinceEpoch(), QString::fromLatin1(nome), juntar({texto(argumentos)...}), {}, 0};
        QElapsedTimer t;
        t.start();
        try {
            if constexpr (std::is_void_v<decltype(chamada())>) {
                chamada();
                doProcesso().concluir(c, t, QString());
            } else {
                auto r = chamada();
                doProcesso().concluir(c, t, texto(r));
                return r;
            }
        } catch (const std::exception& e) {
            doProcesso().concluir(c, t, QStringLiteral("erro: ") + QString::fromUtf8(e.what()));
            throw;
        }
    }

    // How a value shows in the trace.
    static QString texto(const QString& v) { return v; }
    static QString texto(const QByteArray& v) { return QString::fromLatin1(v); }
    static QString texto(const char* v) { return QString::fromLatin1(v); }
    static QString texto(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString texto(double v) { return QString::number(v, 'g', 12); }
    template <class T>
        requires std::is_integral_v<T>
    static QString texto(T v) { return QString::number(v); }
    template <class T, std::size_t N>
    static QString texto(const std::array<T, N>& v)
    {
        QStringList partes;
        for (const T& x : v)
            partes << texto(x);
        return partes.join(QLatin1Char(' '));
    }
    // A value with a description of its own (a record read from the library).
    template <class T>
        requires requires(const T& x) { x.rastro(); }
    static QString texto(const T& v) { return v.rastro(); }

private:
    static QString juntar(const QStringList& partes) { return partes.join(QStringLiteral(", ")); }
    void concluir(Chamada& c, const QElapsedTimer& t, QString resultado);

    mutable std::mutex trava_;
    std::deque<Chamada> chamadas_;
    quint64 geracao_ = 0;
};
