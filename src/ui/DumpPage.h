#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace pelorin::ui {

class TelemetryDocument;

// The "Dump" tab: the hex lines of the frames the document's load decoded.
// The dump of 10000 frames is several megabytes, so it is set only while
// the page is the tab on top.
class DumpPage : public QWidget {
    Q_OBJECT

public:
    // `topTwips` is where the page begins, counted from the tab control's top.
    DumpPage(const TelemetryDocument& document, int topTwips);

public slots:
    void ContentChanged();
    void ShowWhenVisible();

private:
    const TelemetryDocument& document_;
    QPlainTextEdit* dump_ = nullptr;
    bool changed_ = false;
};

}  // namespace pelorin::ui
