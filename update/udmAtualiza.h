#pragma once
#include "base/ClienteRest.h"
#include "station/Consulta.h"
#include "update/ClienteFtp.h"
#include "update/NumeroVersao.h"

#include <QObject>
#include <functional>

class Tdm;

// The update data module: the update server's REST client, the FTP client, the
// version queries and the download-and-install. Lives for the whole run. Main thread
// only, except BaixarAtualizacao, which runs on the download's own thread while the
// main thread leaves this object alone; its progress goes out as signals.
class TdmAtualiza : public QObject {
    Q_OBJECT
public:
    explicit TdmAtualiza(Tdm& dm, QObject* parent = nullptr);
    ~TdmAtualiza() override;

    Tdm& dm;
    ClienteRest RESTDataBase;          // the central update server
    ClienteFtp IdFTP1;
    Consulta sqlVerVersaoLocal;        // station
    Consulta sqlMudaVersaoLocal;       // station
    ResultadoRest sqlVerVersaoOn;      // central VERSOES row of the last check
    ResultadoRest sqlTemp;             // central FTP account of the last check
    QString vNomeEstacao;
    qint64 FnTamanhoTotal = 0;

    // The running executable's folder and file name, taken at creation (before a swap
    // renames the file under the process).
    QString pastaExecutavel;
    QString nomeExecutavel;

    // The error dialog (title "Erro", kind error, button "OK"); none: no dialog.
    std::function<void(const QString&)> mostrarErro;

    // APP: the executable's name without folder and extension.
    QString app() const;
    QString executavel() const;
    QString nomeBackup() const;
    // "BrimoPosto.rar" in the station folder.
    static QString arquivoAtualizacao();

    // ConfigGeral.ini "ATUALIZACAO" (enciphered like "DADOS"): the update server into
    // RESTDataBase; false when no server is set.
    bool carregarServidor();
    // The publisher's public key (Base64), read at each use.
    static QByteArray chavePublica();
    // The largest archive a download may fetch, in MB (ConfigGeral.ini [ATUALIZACAO]
    // TAMANHO_MAXIMO_MB, plain text; 200 when not set).
    static int tamanhoMaximoMB();

    bool ConectarAoServidorFTP();
    NumeroVersao ObterNumeroVersaoLocal();
    NumeroVersao ObterNumeroVersaoFTP();

    // What a download takes from the settings and from the last check, read on the
    // main thread before it starts.
    struct Pedido {
        int tamanhoMaximoMB = 0;
        QByteArray chavePublica;
        bool temVersao = false;  // the check found a central VERSOES row
        QString app;
        QString versao;
    };
    Pedido pedidoDownload() const;
    // Downloads and verifies the archive, on any thread; on any failure the archive is
    // deleted and false comes back with "Erro ao baixar a atualização: ..." in 'erro'.
    // An archive over the size limit or over the station folder's free space is
    // refused before a byte is fetched. IdFTP1.cancelar ends it early.
    bool BaixarAtualizacao(const Pedido& pedido, QString& erro);
    void DescompactarAtualizacao();
    void AtualizarNumeroVersao();

    // The FTP transfer's events, told as the signals below.
    void IdFTP1WorkBegin();
    void IdFTP1Work(qint64 bytes);
    void IdFTP1WorkEnd();

signals:
    // The download window's status line.
    void status(const QString& texto);
    // Bytes of the archive held so far, of 'total' (the bar's maximum).
    void progresso(qint64 bytes, qint64 total);
    // The transfer ended (the bar hides).
    void downloadTerminado();

private:
    void verificarTamanho(qint64 tamanho, int maximoMB);
    void verificarAssinatura(const Pedido& pedido);
    void erro(const QString& texto);
};
