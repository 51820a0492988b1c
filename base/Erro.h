#pragma once
#include <QString>
#include <exception>
#include <stdexcept>

// The system's error: a Portuguese message that guards turn into log lines.
class Erro : public std::runtime_error {
public:
    explicit Erro(const QString& mensagem) : std::runtime_error(mensagem.toStdString()) {}
    QString mensagem() const { return QString::fromUtf8(what()); }
};

// The message of any caught error, as the log lines show it.
inline QString mensagemDe(const std::exception& e) { return QString::fromUtf8(e.what()); }
