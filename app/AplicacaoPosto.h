#pragma once
#include <QApplication>

// The application object. Errors that escape an event handler (a timer tick, a button,
// a menu item) end here instead of ending the program.
class AplicacaoPosto : public QApplication {
    Q_OBJECT
public:
    AplicacaoPosto(int& argc, char** argv);
    bool notify(QObject* receptor, QEvent* evento) override;

    // The application-wide error handler: one line, time stamp + "-" + message, in
    // LogAutomacao.txt; nothing on screen.
    static void ApplicationEvents1Exception(const QString& mensagem);
};
