#pragma once

#include "ui/UserDialogs.h"
#include "ui/WindowMemory.h"

namespace pelorin::ui {

// The platform's file-open dialog and message box, and the connect dialog.
class QtUserDialogs : public UserDialogs {
public:
    // Each file dialog opens in the folder last chosen in it, remembered in
    // the settings file; the first time in `firstFolder`.
    explicit QtUserDialogs(const QString& settingsFile, const QString& firstFolder = QString());

    std::optional<QStringList> ChooseCaptures(QWidget* parent) override;
    QString ChooseServerLog(QWidget* parent) override;
    void ShowError(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> ChooseTablePath(QWidget* parent, const QString& proposal) override;
    std::optional<int> ChooseRecord(QWidget* parent, int shown, int count) override;
    std::optional<TncConnection> ChooseTncConnection(QWidget* parent, const TncConnection& proposal) override;
    bool AskDisconnectFirst(QWidget* parent) override;
    bool OpenFolder(const QString& folder) override;

private:
    WindowMemory memory_;
    QString firstFolder_;
};

}  // namespace pelorin::ui
