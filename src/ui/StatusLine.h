#pragma once

#include <QLineEdit>

namespace pelorin::ui {

// The window's one-line status: a text wider than the line is shortened in
// its middle ("…"), so both its start (what it is about) and its end (the
// file's name, the count) stay in view; the whole text is kept, for the
// tooltip and for screen readers.
class StatusLine : public QLineEdit {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent);

    void ShowText(const QString& text);
    const QString& WholeText() const { return whole_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int TextRoom() const;
    void Elide();

    QString whole_;
};

}  // namespace pelorin::ui
