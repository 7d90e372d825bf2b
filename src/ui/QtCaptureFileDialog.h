#pragma once

#include "ui/CaptureFileDialog.h"

namespace pelorin::ui {

// The platform's file-open dialog.
class QtCaptureFileDialog : public CaptureFileDialog {
public:
    std::optional<QStringList> ChooseCaptures(QWidget* parent) override;
    QString ChooseServerLog(QWidget* parent) override;
};

}  // namespace pelorin::ui
