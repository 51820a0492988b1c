#pragma once
#include <QObject>
#include <QStringList>

#include <functional>
#include <thread>

class ServicoPosto;
class TdmAtualiza;

// The version check at each service start and the install of a newer version, without
// a window: whatever shows it listens to the signals and answers through the functions.
// Lives on the main thread; the download runs on a thread of its own, so the poll timer
// goes on meanwhile, and everything else (questions, logs, the station database) stays
// on the main thread. Create it after both the service and the update data module, so
// that it goes first: its end cancels a running download and waits for it.
class AtualizacaoPrograma : public QObject {
    Q_OBJECT
public:
    // Takes the service's verificarAtualizacao and the data module's mostrarErro.
    AtualizacaoPrograma(ServicoPosto& servico, TdmAtualiza& dmAtualiza, QObject* parent = nullptr);
    ~AtualizacaoPrograma() override;

    ServicoPosto& servico;
    TdmAtualiza& dmAtualiza;

    // The exit code that asks a supervisor for a restart after an update.
    static constexpr int CodigoReiniciar = 75;
    // --atualizar: installs as soon as a start found a newer version, asking nothing.
    bool atualizarSemPerguntar = false;
    // --supervisionado: the restart is the supervisor's, asked for by the exit code.
    bool supervisionado = false;

    // The question textoPergunta() (title "Pergunta", "SIM"/"NÃO"); true for "SIM". None: no install
    // unless atualizarSemPerguntar.
    std::function<bool()> confirmar;
    // The error dialog (title "Erro"). None: the errors only go to the logs.
    std::function<void(const QString&)> mostrarErro;
    // The notice "Atualização concluída ..." (title "Aviso"). None, or with
    // atualizarSemPerguntar: a line of the status log instead.
    std::function<void(const QString&)> avisar;

    // The check of a service start; does nothing while an update is under way.
    void VerificarAtualizacao();
    // The update button: question, download, install, restart. Does nothing while an
    // update is under way.
    void btnAtualizaClick();
    static QString textoPergunta();
    // The successor's arguments when this program starts it itself.
    QStringList argumentosReinicio() const;

    // A check found a newer version (stays so, as the button stays visible).
    bool novaVersaoEncontrada() const { return novaVersao_; }
    // A question, download or install is under way.
    bool ocupada() const { return ocupada_; }
    // Ends a running download and waits for its thread; nothing is installed after it.
    void cancelar();

signals:
    // A check found a newer version: the window shows btnAtualiza.
    void novaVersao();
    // An update began (true) or ended without installing (false): btnAtualiza off / on.
    void emAndamento(bool sim);
    // The download window opens.
    void downloadIniciado();
    // The download window's status line.
    void status(const QString& texto);
    // Bytes held so far of 'total': the progress bar, shown from the first one.
    void progresso(qint64 bytes, qint64 total);
    // The transfer ended: the progress bar hides.
    void downloadTerminado();

private:
    void downloadAcabou(bool baixado, const QString& erro);
    void instalar();
    void falhou(const QString& texto);
    void terminar();

    std::thread download_;
    bool ocupada_ = false;
    bool novaVersao_ = false;
    // The program is ending (or has installed): nothing more starts.
    bool encerrando_ = false;
};
