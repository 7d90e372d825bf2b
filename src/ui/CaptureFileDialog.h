#pragma once

#include <QStringList>
#include <optional>

class QWidget;

namespace pelorin::ui {

// How the window asks the user for files; the tests put their own in.
class CaptureFileDialog {
public:
    virtual ~CaptureFileDialog() = default;
    // The chosen capture files, or nothing when the user cancelled.
    virtual std::optional<QStringList> ChooseCaptures(QWidget* parent) = 0;
    // The chosen server log; empty when nothing was chosen.
    virtual QString ChooseServerLog(QWidget* parent) = 0;
};

}  // namespace pelorin::ui
