#pragma once
#include "base/MotivoFalha.h"
#include "station/Abastecimento.h"
#include "station/AbastecimentosPendentes.h"

#include <QByteArray>
#include <QString>

#include <functional>

class LogTela;
class Tdm;

// The capture steps every adapter shares: a fueling ends stored, spooled or
// quarantined, and only then leaves the concentrator. Each adapter keeps a fueling in a
// form of its own (a JSON object of every value read) and turns it into the values to
// store; the rest is here.
class CapturaAbastecimento {
public:
    // The adapter's kept form of a fueling back into the values to store. Raises
    // AbastecimentoIrrecuperavel when they can never be stored; any other error leaves
    // the fueling where it is.
    using Conversor = std::function<AbastecimentoLido(const QByteArray& dados)>;

    CapturaAbastecimento(QString fornecedor, Tdm& dm, LogTela& memo1, Conversor conversor,
                         QString arquivo = AbastecimentosPendentes::arquivoPadrao());

    AbastecimentosPendentes& arquivo() { return arquivo_; }

    enum class Desfecho {
        Tratado,      // stored, found stored, or only let go again
        Quarentena,   // quarantined (the last one, for the spool): the next may be read at once
        Retido,       // left where it was (the concentrator, the spool), to be tried again
    };

    // Stores the spooled fuelings of this vendor, oldest first. Each one leaves the
    // spool once stored, found stored, without amount, or quarantined. Retido when one
    // must wait for the database (the ones behind it wait too) or the file is unusable.
    Desfecho gravarPendentes(const PerfilAdaptador& perfil);
    // One spooled fueling, as gravarPendentes stores each.
    Desfecho gravarPendente(const AbastecimentosPendentes::Pendente& p, const PerfilAdaptador& perfil);

    // A fueling kept by no file (the spool did not take it): stored at once, or Retido
    // ("Só na Memória do Programa").
    Desfecho gravarDireto(const QByteArray& dados, const QString& textoBruto, const PerfilAdaptador& perfil);
    // A fueling the concentrator holds until 'liberar' lets it go (a confirmation or a
    // deletion; false when the concentrator refused). It is stored, or quarantined when
    // it never can be, and then let go. One stored or quarantined before, whose release
    // failed, is only let go again.
    // 'valores': the values to store when the adapter has them already (they may raise
    // as the Conversor does); empty = converted from 'dados'.
    Desfecho gravarRetido(const QByteArray& dados, const QString& textoBruto, PerfilAdaptador perfil,
                          const std::function<bool()>& liberar,
                          const std::function<AbastecimentoLido()>& valores = {});

    // The kept form's values as "campo: valor" lines, for the quarantine.
    static QString descrever(const QByteArray& dados);

private:
    struct Tentativa {
        ResultadoGravacao resultado;
        QString registro;   // " Registro: N" when the values were read
        // The profile's line for an error before the insert, held back so that it is
        // written once per fueling and cause, with "Fica Pendente"; empty when none.
        std::function<void()> erroInicial;
    };
    Tentativa gravar(const std::function<AbastecimentoLido()>& valores, const PerfilAdaptador& perfil);
    Tentativa gravar(const QByteArray& dados, const PerfilAdaptador& perfil);
    void registrarQuarentena(const QString& motivo, const QString& textoBruto);
    // The lines of a fueling the database refused ("Fica Pendente", or where else it
    // waits, after the profile's early-error line when there was one), once per
    // fueling and cause.
    void registrarPendente(const Tentativa& t, const QString& textoBruto,
                           const QString& onde = QStringLiteral("Fica Pendente"));

    QString fornecedor_;
    Tdm& dm_;
    LogTela& memo1_;
    Conversor conversor_;
    AbastecimentosPendentes arquivo_;
    MotivoFalha motivoPendente_{QString()};
};
