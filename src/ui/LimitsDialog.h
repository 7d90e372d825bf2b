#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace pelorin::ui {

// "Limits": names the limits file in use and what reading it came to, and
// reloads it. Modeless, so a team can edit the file beside it.
class LimitsDialog : public QDialog {
    Q_OBJECT

public:
    explicit LimitsDialog(QWidget* parent);

    // Shows the file, its fault (empty when it was read) and how many channels have limits.
    void Show(const QString& path, const QString& problem, std::size_t channelsWithLimits);
    QString Text() const;

signals:
    void reloadRequested();

private:
    QLabel* text_ = nullptr;
    QPushButton* reload_ = nullptr;
};

}  // namespace pelorin::ui
