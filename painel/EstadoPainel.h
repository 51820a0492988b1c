#pragma once
// What the status page shows, as the poll cycle last published it. Plain values only:
// the page's thread reads a published state and never touches the service itself.
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "station/ContinuidadeEncerrante.h"
#include "station/FechamentoDia.h"

#include <array>
#include <optional>

struct EstadoPainel {
    // One of the three things that can be away: the concentrator link, the database,
    // the gate. 'conhecido' is false until a check said something about it.
    struct Ligacao {
        bool conhecido = false;
        bool ativo = false;
        QString causa;
        bool operator==(const Ligacao&) const = default;
    };
    enum Tipo { Enlace, Banco, Portao, Tipos };

    struct Posicao {
        int posicao = 0;
        QString status;       // the BICOSAP word
        QStringList bicos;    // the station's nozzles at this position
        QString produto;
        bool operator==(const Posicao&) const = default;
    };
    struct Abastecimento {
        qint64 id = 0;
        QString bico;
        double litros = 0;
        double valor = 0;
        double precoUnitario = 0;
        QDateTime quando;
        qint64 registro = 0;
        bool operator==(const Abastecimento&) const = default;
    };
    struct Guardado {        // a fueling in the spool or in quarantine
        qint64 id = 0;
        QString textoBruto;
        QString motivo;       // quarantine only
        QDateTime quando;     // quarantine only
        bool operator==(const Guardado&) const = default;
    };
    struct Comando {
        QString COMANDO;
        QString NRBICO;
        double PRECO = 0;
        double ENCERRANTE = 0;
        QString RETORNO;
        QDateTime postado;
        QDateTime concluido;   // empty while it waits
        bool operator==(const Comando&) const = default;
    };
    struct Periodo {
        Tipo tipo = Enlace;
        QDateTime de;
        QDateTime ate;         // empty while the fault lasts
        QString causa;
        bool operator==(const Periodo&) const = default;
    };
    struct BicoHoje {
        int abastecimentos = 0;
        double litros = 0;
        double valor = 0;
        std::array<int, 24> porHora{};
        bool operator==(const BicoHoje&) const = default;
    };

    // the service
    bool rodando = false;
    QDateTime desde;
    QString concentrador;
    QString meio;             // "IP 10.0.0.9", "COM 3", "USB ..."
    std::array<Ligacao, Tipos> ligacoes;
    QDateTime ultimoCiclo;
    double duracaoCicloMs = 0;

    QList<Posicao> posicoes;
    QList<Abastecimento> abastecimentos;   // newest first
    QList<Guardado> pendentes;             // oldest first
    QList<Guardado> quarentena;            // oldest first
    QList<Comando> aguardando;
    QList<Comando> concluidos;             // newest first
    QList<Periodo> falhas;                 // newest first
    QDate dia;
    QMap<QString, BicoHoje> hoje;          // by station nozzle

    // totalizer continuity: the gaps (newest first) and the closings of today and yesterday
    QList<ContinuidadeEncerrante::Lacuna> lacunas;
    struct Fechamento {
        QDate dia;
        QList<FechamentoDia::Bico> bicos;
        bool operator==(const Fechamento&) const = default;
    };
    QList<Fechamento> fechamentos;

    // counters since the program started
    quint64 ciclos = 0;
    double tempoCiclosMs = 0;
    quint64 gravados = 0;
    quint64 comandosRetirados = 0;   // withdrawn from the line before any cycle took them
    QMap<QString, quint64> comandosPorResultado;   // "COMANDO\nRETORNO" -> count
    std::array<quint64, Tipos> quedas{};

    bool operator==(const EstadoPainel&) const = default;
};
