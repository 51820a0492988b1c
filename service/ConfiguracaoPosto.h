#pragma once
#include <QString>

#include <functional>
#include <optional>

class MotivoFalha;

// The settings of the configuration page, ConfigGeral.ini section "POSTO".
struct ConfiguracaoPosto {
    int concentrador = 0;    // CONCENTRADOR: vendor index (0 COMPANYTEC ... 4 VLTECH)
    int comunicacao = 0;     // COMUNICACAO: 0 REDE, 1 SERIAL, 2 USB
    QString portaCom;        // PORTACOM
    QString ip;              // IP
    QString usb;             // USB
    int decimal = 3;         // DECIMAL
    bool identFid = false;   // IDENTFID "S"
    bool autoInicia = false; // AUTOINICIA "S"

    // An unreadable file reads as the defaults, and its cause goes to 'motivo'.
    static ConfiguracaoPosto ler(MotivoFalha& motivo);
    // Raises Erro when the file cannot be written.
    void gravar() const;

    bool operator==(const ConfiguracaoPosto&) const = default;
};

// The vendor names of the concentrator list, by index; empty outside it.
QString nomeConcentrador(int indice);

// The enciphered section "DADOS" of one settings file, as the connection check uses it:
// ConfigGeral.ini gives the REST gate (servidor, porta, usuario, senha), Config.ini the
// station database (the same and banco).
struct DadosConexao {
    QString servidor;
    int porta = 0;
    QString banco;
    QString usuario;
    QString senha;
};

// A settings file deciphered once and again only when it changed (its time or size):
// the check reads them at every tick, and they change only when the installer
// changes them. A read that fails is not kept, so it is tried again at the next use.
class DadosLembrados {
public:
    using Leitura = std::function<DadosConexao()>;
    const DadosConexao& ler(const QString& caminho, const Leitura& leitura);

private:
    struct Marca {
        bool existe = false;
        qint64 tamanho = -1;
        qint64 modificado = 0;
        qint64 alterado = 0;   // metadata: a file put in place by a rename changes it
        bool operator==(const Marca&) const = default;
    };
    static Marca marcaDe(const QString& caminho);

    Marca marca_;
    std::optional<DadosConexao> dados_;
};

// What the connection check keeps between ticks: both files' settings, and whether the
// station database must be probed again (at the start, and after any failure of the
// check or of a query of the database).
struct LeituraConexao {
    DadosLembrados geral;   // ConfigGeral.ini
    DadosLembrados banco;   // Config.ini
    bool sondar = true;
    quint64 falhasVistas = 0;   // the database's failure count at the last probe
};
