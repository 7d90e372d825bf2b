#pragma once

#include <QStringList>
#include <optional>

#include "ui/TncConnection.h"

class QWidget;

namespace pelorin::ui {

// The window's questions and hard-failure messages to the user; the tests
// put their own in.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // The chosen capture files, or nothing when the user cancelled.
    virtual std::optional<QStringList> ChooseCaptures(QWidget* parent) = 0;
    // The chosen server log; empty when nothing was chosen.
    virtual QString ChooseServerLog(QWidget* parent) = 0;
    // A message box with an OK button.
    virtual void ShowError(QWidget* parent, const QString& title, const QString& text) = 0;
    // "Go to Record": a record from 1 to `count`, offered `shown`; nothing
    // when the user cancelled.
    // Where to write the table CSV, starting from the proposal; nothing is a cancel.
    virtual std::optional<QString> ChooseTablePath(QWidget* parent, const QString& proposal) = 0;
    virtual std::optional<int> ChooseRecord(QWidget* parent, int shown, int count) = 0;
    // The TNC to connect to and the recording, starting from `proposal`;
    // nothing when the user cancelled.
    virtual std::optional<TncConnection> ChooseTncConnection(QWidget* parent, const TncConnection& proposal) = 0;
    // "Open KISS File" while connected: true when the link may be ended.
    virtual bool AskDisconnectFirst(QWidget* parent) = 0;
    // Shows the folder in the desktop's file manager; false when none opened it.
    virtual bool OpenFolder(const QString& folder) = 0;
};

}  // namespace pelorin::ui
