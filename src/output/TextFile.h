#pragma once

#include <string>
#include <string_view>

#include "telemetry/FileResult.h"

namespace pelorin {

// Creates or replaces the file with the bytes given, whole or not at all:
// the bytes go to a temporary file in the same folder, which is flushed to
// disk and then renamed over the target, so a full disk, a kill or a second
// writer never leaves a cut or mixed file, and a failure keeps the old one.
// A symbolic link is followed, so the file it points to is replaced. A target
// that exists and is no regular file (a device, a FIFO) is written directly;
// one without write permission is refused (see ReplacementFile).
FileResult WriteTextFile(const std::string& path, std::string_view bytes);

}  // namespace pelorin
