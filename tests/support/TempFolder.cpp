/*
 * Owns one uniquely named scratch folder per object, writes files into it as raw bytes, and
 * removes it with everything inside when the object is destroyed.
 */
#include "support/TempFolder.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace pelorin::test {

TempFolder::TempFolder() {
    // The process id keeps separate test processes apart; the atomic counter keeps folders within
    // one process apart, as pelorin-test-1234-0 then pelorin-test-1234-1.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("pelorin-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears a leftover folder of the same name, so each folder starts empty.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Owner rights come back first so removal can enter the folder; errors are ignored because a
    // destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
    const std::string path = File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string TempFolder::Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // Copies the whole file; a file that cannot be opened gives an empty string.
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace pelorin::test
