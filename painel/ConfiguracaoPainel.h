#pragma once
#include <QByteArray>
#include <QString>

// The status page's settings, ConfigGeral.ini section "PAINEL": ENDERECO (the address
// it listens on, 127.0.0.1 by default), PORTA (8089 by default; 0 turns the page off)
// and SENHA (a crypto_pwhash_str hash, set with --definir-senha-painel).
struct ConfiguracaoPainel {
    static constexpr int PortaPadrao = 8089;
    static inline const QString Secao = QStringLiteral("PAINEL");

    QString endereco = QStringLiteral("127.0.0.1");
    int porta = PortaPadrao;
    QByteArray senha;

    static ConfiguracaoPainel ler();
    // Stores the hash of the password; raises Erro when it cannot.
    static void definirSenha(const QString& senha);

    bool desligado() const { return porta == 0; }
    // Why the page may not start with these settings; empty when it may.
    QString impedimento() const;

    bool operator==(const ConfiguracaoPainel&) const = default;
};
