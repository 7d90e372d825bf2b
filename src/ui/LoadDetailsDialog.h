#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace pelorin::ui {

// "Load Details": what the last load gave, file by file. Modeless, so the
// window stays usable beside it; shown anew with each load's text.
class LoadDetailsDialog : public QDialog {
    Q_OBJECT

public:
    explicit LoadDetailsDialog(QWidget* parent);

    void ShowText(const QString& text);
    QString Text() const;

private:
    QPlainTextEdit* text_ = nullptr;
};

}  // namespace pelorin::ui
