#pragma once
#include "base/ClienteRest.h"
#include "station/Consulta.h"
#include "update/ClienteFtp.h"
#include "update/NumeroVersao.h"

#include <QObject>
#include <QPointer>
#include <functional>

class Tdm;
class TFormDownload;

// The update data module: the update server's REST client, the FTP client, the
// version queries and the download-and-install. Created after the main window; lives
// for the whole run. Main thread only.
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

    // The error dialog (title "Erro", kind error, button "OK"), set by the window.
    std::function<void(const QString&)> mostrarErro;
    // The download window of the update in progress.
    QPointer<TFormDownload> FormDownload;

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
    // Downloads and verifies the archive; on any failure the error dialog, a line in
    // LogAutomacao.txt and false. An archive over the size limit or over the station
    // folder's free space is refused before a byte is fetched.
    bool BaixarAtualizacao();
    void DescompactarAtualizacao();
    void AtualizarNumeroVersao();

    void IdFTP1WorkBegin();
    void IdFTP1Work(qint64 bytes);
    void IdFTP1WorkEnd();

private:
    void verificarTamanho(qint64 tamanho);
    void verificarAssinatura();
    void status(const QString& texto);
    void erro(const QString& texto);
};
