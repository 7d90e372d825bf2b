#include "output/TextFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "telemetry/FileDescriptor.h"


namespace pelorin {
namespace {



// The file a path names after following symbolic links; the path itself
// when it names nothing yet.
std::string ResolvedTarget(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A new file gets the mode a plain create would give it.
mode_t ModeForNewFile() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

FileResult WriteInPlace(const std::string& path, std::string_view bytes) {
    // O_NONBLOCK: a FIFO with no reader fails at once instead of hanging.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FileResult::Failed(errno, path);
    const int writeError = WriteAllBytes(fd, bytes);
    if (::close(fd) != 0 && writeError == 0) return FileResult::Failed(errno, path);
    return writeError == 0 ? FileResult{} : FileResult::Failed(writeError, path);
}

FileResult WriteThroughTemporary(const std::string& target, mode_t mode, std::string_view bytes) {
    std::string temporary = FolderOf(target) + "/.pelorin-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return FileResult::Failed(errno, target);
    int error = ::fchmod(fd, mode) != 0 ? errno : WriteAllBytes(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return FileResult::Failed(error, target);
    }
    return FileResult{};
}

FileResult WriteToTarget(const std::string& target, std::string_view bytes) {
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return FileResult::Failed(EISDIR, target);
        if (!S_ISREG(status.st_mode)) return WriteInPlace(target, bytes);
        return WriteThroughTemporary(target, status.st_mode & 07777, bytes);
    }
    return WriteThroughTemporary(target, ModeForNewFile(), bytes);
}

}  // namespace

FileResult WriteTextFile(const std::string& path, std::string_view bytes) {
    FileResult result = WriteToTarget(ResolvedTarget(path), bytes);
    // A failure names the file as the user named it.
    if (!result.Ok()) result.path = path;
    return result;
}

}  // namespace pelorin
