#pragma once
// The nozzle state every concentrator adapter publishes at the end of a poll cycle:
// one row of BICOSAP per concentrator position, read by the station-management
// software.
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>

class Tdm;

// The words of one adapter's positions, as read each cycle and as BICOSAP holds them.
// A still station writes nothing: only the positions whose word changed are written,
// in one transaction with one prepared statement. Every position is written at the
// first write of a database session (the service's start, a reconnect) and again once
// per TemposServico::regravarStatusMs, so a row changed by someone else is right again
// soon after.
class StatusBicos {
public:
    explicit StatusBicos(Tdm& dm) : dm_(dm) {}

    // One status step: 'ler' gives each position's word to anotar; what it gave is
    // written when it ends, also when it raises (the rest keeps its old word). Raises
    // what 'ler' or the database raises.
    void publicar(const std::function<void()>& ler);
    void anotar(int posicao, const QString& palavra);

    // The words BICOSAP holds by position, as this adapter last wrote them.
    const QMap<int, QString>& palavras() const { return gravadas_; }

private:
    void gravar();

    Tdm& dm_;
    QList<QPair<int, QString>> lidas_;   // this step's, in reading order
    QMap<int, QString> gravadas_;
    quint64 sessao_ = 0;   // of the last write of every position; 0: none yet
    QElapsedTimer desdeCompleta_;
};
