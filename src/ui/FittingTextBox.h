#pragma once

#include <QLineEdit>

namespace pelorin::ui {

// A one-line box that shows its whole text from the first character: a
// text wider than the box in the inherited font is drawn in a smaller one,
// and a text too wide even then shows its start, so a minus sign or the
// first letter of a state is never scrolled out of sight.
class FittingTextBox : public QLineEdit {
    Q_OBJECT

public:
    explicit FittingTextBox(QWidget* parent);

    // The width the box gives its text, in pixels.
    int TextRoom() const;

private:
    void FitText();
};

}  // namespace pelorin::ui
