#pragma once

#include "ui/UserDialogs.h"

namespace pelorin::ui {

// The platform's file-open dialog and message box.
class QtUserDialogs : public UserDialogs {
public:
    std::optional<QStringList> ChooseCaptures(QWidget* parent) override;
    QString ChooseServerLog(QWidget* parent) override;
    void ShowError(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace pelorin::ui
