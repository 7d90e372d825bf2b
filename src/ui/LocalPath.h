#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace pelorin::ui {

// A path as the core and the system take it: in the file system's encoding.
inline std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

inline QString FromLocalPath(const std::string& path) { return QFile::decodeName(path.c_str()); }

}  // namespace pelorin::ui
