#pragma once

#include <QLabel>

#include "link/KissLink.h"

namespace pelorin::ui {

// The link at a glance beside the status line: a dot coloured by the
// link's state (green connected, amber connecting or retrying, grey ended)
// and the frames and records received, "frames/records"; the state in words
// as its tool tip. Empty until the first connect, and again once the user
// disconnects or loads files: then it would tell of a link that is gone.
class LinkIndicator : public QLabel {
    Q_OBJECT

public:
    explicit LinkIndicator(QWidget* parent);

    link::KissLink::State State() const { return state_; }

public slots:
    void ShowState(pelorin::link::KissLink::State state, const QString& description);
    void ShowCounts(qint64 frames, qint64 records);
    void Clear();

private:
    void Redraw();

    link::KissLink::State state_ = link::KissLink::State::Stopped;
    QString description_;
    qint64 frames_ = 0;
    qint64 records_ = 0;
    bool shown_ = false;
};

}  // namespace pelorin::ui
