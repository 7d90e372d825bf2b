#pragma once

#include <QObject>

class QWidget;

namespace pelorin::ui {

class TelemetryDocument;

// The keys that choose the charted channel without the mouse, wherever the
// focus is in the window: Ctrl+Up the channel before, Ctrl+Down the one
// after, in the table's order. A focused channel button hands its focus on
// to the chosen one, so Space goes on from there. Tab enters the channel
// buttons at the charted channel's, as it does a group of options.
class ChannelKeys : public QObject {
    Q_OBJECT

public:
    ChannelKeys(TelemetryDocument& document, QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StepBy(int step);

    TelemetryDocument& document_;
    QWidget& window_;
};

}  // namespace pelorin::ui
