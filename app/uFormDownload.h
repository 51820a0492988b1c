#pragma once
#include <QWidget>

class QLabel;
class QMovie;
class QProgressBar;

// The download window of the update: borderless, white, centred, 488 x 309. Never
// closed by the update itself; Escape closes it.
class TFormDownload : public QWidget {
    Q_OBJECT
public:
    explicit TFormDownload(QWidget* parent = nullptr);

    QLabel* ACBrGIF1 = nullptr;   // the "aguarde.gif" animation
    QLabel* Label2 = nullptr;     // "Atualizando..."
    QLabel* Label3 = nullptr;     // "BrimoPosto"
    QLabel* Label1 = nullptr;     // status line
    QProgressBar* ProgressDownload = nullptr;

    // Driven by the update's signals of the same names: the status line, the bar
    // (shown from the first progress, its maximum the total) and the bar's end.
    void status(const QString& texto);
    void progresso(qint64 bytes, qint64 total);
    void downloadTerminado();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    QMovie* animacao_ = nullptr;
};
