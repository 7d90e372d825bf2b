#pragma once

#include "ui/ChartDialogs.h"

namespace pelorin::ui {

// The chart window's questions as Qt's file dialogs and message boxes.
class QtChartDialogs : public ChartDialogs {
public:
    std::optional<PictureChoice> ChoosePicture(QWidget* parent, const QString& proposal, QSize size) override;
    std::optional<QString> ChooseDataPath(QWidget* parent, const QString& proposal) override;
    std::optional<QString> ChooseSetupToSave(QWidget* parent, const QString& proposal) override;
    std::optional<QString> ChooseSetupToLoad(QWidget* parent, const QString& folder) override;
    void ShowError(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace pelorin::ui
