/*
 * Reads a small file whole through InputFile, 4 KiB at a time, or reports why it could not.
 */
#include "output/SmallFileText.h"

#include <cerrno>
#include <cstdint>

#include "telemetry/InputFile.h"

namespace pelorin {

std::optional<std::string> ReadSmallFileText(const std::string& path, std::size_t largest,
                                             const std::string& tooLarge, FileResult& result) {
    InputFile file(path);
    if (!file.Ok()) {
        result = file.Status();
        return std::nullopt;
    }
    std::string text;
    std::uint8_t buffer[4096];
    while (const std::size_t count = file.Read(buffer)) {
        text.append(reinterpret_cast<const char*>(buffer), count);
        // Checked after each chunk, so at most one chunk past the limit is held: with largest
        // 10000, the third chunk reaches 12288 and is refused.
        if (text.size() > largest) {
            result = FileResult::Failed(EFBIG, path, tooLarge);
            return std::nullopt;
        }
    }
    if (!file.Status().Ok()) {
        result = file.Status();
        return std::nullopt;
    }
    return text;
}

}  // namespace pelorin
