#pragma once

#include <QString>
#include <string>

namespace pelorin::ui {

// A path as the core and the system take it: the bytes of the file
// system. The window's texts are UTF-8 decoded; a byte that is no part of
// valid UTF-8 (a name written in Latin-1, say) becomes the lone surrogate
// U+DC80 to U+DCFF and turns back into that byte, so that every file name
// the system gives can be opened from the window, as the tool opens it.
std::string LocalPath(const QString& path);

QString FromLocalPath(const std::string& path);

}  // namespace pelorin::ui
