#pragma once

#include <string>
#include <string_view>

namespace pelorin {

struct SnapshotPaths {
    std::string bmp;
    std::string png;
};

// The snapshot's files: the image path (used as written, or with a "/"
// added where it names an existing folder without one) followed by the
// capture's file name with its extension kss or log (any case) replaced by
// bmp; any other name gets ".bmp" added, so a capture is never overwritten.
// Before any capture the name is "snapshot". The PNG sits next to the BMP.
SnapshotPaths SnapshotFileNames(std::string_view imagePath, std::string_view capturePath);

}  // namespace pelorin
