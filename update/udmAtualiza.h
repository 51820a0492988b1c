#pragma once
#include <QObject>

// The update data module: created after the main window, lives for the whole run.
// It will hold the update server's client and the version queries.
class TdmAtualiza : public QObject {
    Q_OBJECT
public:
    explicit TdmAtualiza(QObject* parent = nullptr);
    ~TdmAtualiza() override;
};
