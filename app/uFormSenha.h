#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The password prompt of the configuration page: accepted only with the configured
// password; closed with "X" it is rejected.
class TFormSenha : public QDialog {
    Q_OBJECT
public:
    explicit TFormSenha(QWidget* parent = nullptr);

    QLabel* LabelTitulo = nullptr;     // "Segurança"
    QLabel* LabelInstrucao = nullptr;  // "Digite a Senha"
    QLineEdit* EditSenha = nullptr;
    QWidget* PanelBtnOk = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnFechar = nullptr;
    QLabel* LabelDica = nullptr;

    void btnOkClick();
    void EditSenhaKeyPress();   // Enter in EditSenha
    void btnFecharClick();

protected:
    void showEvent(QShowEvent* e) override;
};
