#pragma once
#include <QString>

class ArquivoIni;

// The cause of a fault that repeats on every poll tick (a settings file that cannot be
// read, a database error, a gate server that does not answer). The screen keeps its
// fixed texts; LogAutomacao.txt gets one line when the cause changes, not one per tick.
class MotivoFalha {
public:
    // 'normal': the line that says the fault is over (empty: none).
    explicit MotivoFalha(QString normal = QStringLiteral(" - Conexão com o servidor restabelecida"))
        : normal_(std::move(normal))
    {
    }

    // Writes the line when it differs from the last one written.
    void falhou(const QString& linha);
    // The fault is over: one line says so, and the next fault is written again.
    void normalizou();
    // The cause line of the fault going on; empty when none.
    const QString& atual() const { return atual_; }

    // The cause line of a settings file that exists but could not be read (a missing
    // file is no fault: it reads as defaults); empty when it was read.
    static QString ilegivel(const ArquivoIni& ini);

private:
    QString normal_;
    QString atual_;
};
