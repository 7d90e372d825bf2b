#pragma once

#include <QWidget>

namespace pelorin::ui {

inline constexpr const char* kVersionText = "Version 0.1    (21 Apr 2016)";

// The "Info" window: the program's name, version, the maker, where the
// packet log is written and a warranty disclaimer. Modeless; deletes itself
// when closed.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    explicit AboutWindow(const QString& packetLogPath);
};

}  // namespace pelorin::ui
