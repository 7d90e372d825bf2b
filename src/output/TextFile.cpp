#include "output/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelorin {

WriteResult WriteTextFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return {false, std::strerror(errno)};
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeErrno = errno;
    // Closing flushes; a full disk may only show here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        return {false, std::strerror(written ? errno : writeErrno)};
    }
    return {true, {}};
}

}  // namespace pelorin
