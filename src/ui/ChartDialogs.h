#pragma once

#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace pelorin::ui {

// Where to write a chart's picture and at what size.
struct PictureChoice {
    QString path;
    QSize size;
};

// The chart window's questions to the user; the tests put their own in.
class ChartDialogs {
public:
    virtual ~ChartDialogs() = default;
    // A .png, .svg or .pdf file and the picture's size, offered `proposal`
    // and `size`; nothing is a cancel.
    virtual std::optional<PictureChoice> ChoosePicture(QWidget* parent, const QString& proposal, QSize size) = 0;
    // Where to write the visible data; nothing is a cancel.
    virtual std::optional<QString> ChooseDataPath(QWidget* parent, const QString& proposal) = 0;
    // Where to save the chart's setup; nothing is a cancel.
    virtual std::optional<QString> ChooseSetupToSave(QWidget* parent, const QString& proposal) = 0;
    // A setup file to open; nothing is a cancel.
    virtual std::optional<QString> ChooseSetupToLoad(QWidget* parent, const QString& folder) = 0;
    // A message box with an OK button.
    virtual void ShowError(QWidget* parent, const QString& title, const QString& text) = 0;
};

}  // namespace pelorin::ui
