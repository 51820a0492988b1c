#pragma once
#include "base/VigiaArquivo.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class ConexaoBanco;
class Tdm;
struct AbastecimentoLido;

// Every litre a nozzle's totalizer counts must reach BICOSABAST. Once a fueling's row is
// stored, its totalizer before is compared with the totalizer after of the nozzle's
// previous row; a difference beyond the totalizer's resolution is a gap: litres that
// left the pump without a row (lost in the concentrator, poured in manual mode, sold
// while nobody read). A totalizer read by command E is compared with the nozzle's last
// row the same way. Rows whose totalizer is unknown (0, or rebuilt from the litres) are
// noted as such and never make a gap.
//
// Gaps and unknown totalizers live in Encerrantes.db in the station folder (never in the
// management software's database); each gap is written once to LogAutomacao.txt.
class ContinuidadeEncerrante {
public:
    static constexpr double Resolucao = 0.01;   // litres, the totalizers' last digit

    struct Lacuna {
        enum Origem { Abastecimento, Leitura };
        qint64 id = 0;
        Origem origem = Abastecimento;
        QString canal;             // the concentrator's nozzle code (CANAL)
        QString bico;              // the station's nozzle (NRBICO)
        qint64 idAnterior = 0;     // the nozzle's previous row
        QDateTime quandoAnterior;
        double encerranteAnterior = 0;   // its totalizer after
        qint64 idPosterior = 0;    // the row that does not follow on; 0 for a read
        QDateTime quandoPosterior;       // or the moment of the read
        double encerrantePosterior = 0;  // its totalizer before, or the totalizer read
        double litros = 0;         // posterior - anterior, at the resolution
        QDateTime registrada;
        bool operator==(const Lacuna&) const = default;
    };

    explicit ContinuidadeEncerrante(QString arquivo = arquivoPadrao());
    ~ContinuidadeEncerrante();
    ContinuidadeEncerrante(const ContinuidadeEncerrante&) = delete;
    ContinuidadeEncerrante& operator=(const ContinuidadeEncerrante&) = delete;

    static QString arquivoPadrao();   // Encerrantes.db in the station folder

    // The station's file, kept open per thread: the capture, the command step and the
    // page use it every cycle. Opened again when the station folder changed or the file
    // at its path is no longer the one open (deleted, replaced).
    static ContinuidadeEncerrante& doPosto();
    // Counts this process's changes to any gaps or unknown totalizers: the page reads
    // them again only when it moved.
    static quint64 alteracoes();

    // Right after a fueling's row was inserted. Never raises: the storing must not feel
    // it; a failure is one LogAutomacao.txt line.
    static void aposGravar(Tdm& dm, const AbastecimentoLido& abastecimento) noexcept;

    // The row just stored for 'canal' against the one before it. Takes the database
    // lock; raises Erro.
    void verificarAbastecimento(Tdm& dm, const QString& canal, bool encerranteDesconhecido);
    // A totalizer read by command E for the concentrator's nozzle 'bico' against its
    // last stored row; the gap, when there is one. Takes the database lock; raises Erro.
    std::optional<Lacuna> verificarLeitura(Tdm& dm, const QString& bico, double encerrante);

    // Newest first. Raises Erro when the file cannot be read.
    QList<Lacuna> lacunas(int maximo = 1000);
    // BICOSABAST IDs of the rows whose totalizer was rebuilt, of the fuelings since
    // 'desde' (all when null).
    QSet<qint64> desconhecidos(const QDate& desde = {});
    bool desconhecido(qint64 id);

    // The LogAutomacao.txt line of a gap.
    static QString linhaLog(const Lacuna& l);

private:
    ConexaoBanco& conexao();   // opened (and made) at the first use
    QList<Lacuna> lacunas(int maximo, const QString& condicao);
    void registrar(Lacuna l);
    void registrarPendentes();

    QString arquivo_;
    std::unique_ptr<ConexaoBanco> conexao_;
    VigiaArquivo vigia_;
};
