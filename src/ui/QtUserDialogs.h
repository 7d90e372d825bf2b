#pragma once

#include "ui/UserDialogs.h"

namespace pelorin::ui {

// The platform's file-open dialog and message box, and the connect dialog.
class QtUserDialogs : public UserDialogs {
public:
    std::optional<QStringList> ChooseCaptures(QWidget* parent) override;
    QString ChooseServerLog(QWidget* parent) override;
    void ShowError(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<TncConnection> ChooseTncConnection(QWidget* parent, const TncConnection& proposal) override;
    bool AskDisconnectFirst(QWidget* parent) override;
};

}  // namespace pelorin::ui
