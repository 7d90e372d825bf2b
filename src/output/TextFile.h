#pragma once

#include <string>
#include <string_view>

namespace pelorin {

struct WriteResult {
    bool ok = false;
    // Why the file could not be written; empty when it was.
    std::string error;
};

// Creates or replaces the file with the bytes given; the result says
// whether every byte reached the file.
WriteResult WriteTextFile(const std::string& path, std::string_view bytes);

}  // namespace pelorin
