// Loaded into pelorin-decode with LD_PRELOAD by the tests, to see what the
// program does to its files where no file content can show it: every fsync
// and rename is written to $PELORIN_SHIM_LOG, one line each, and close()
// fails with EIO for a file whose path holds $PELORIN_SHIM_FAIL_CLOSE (after
// closing it, as a close that reports a lost write does). While the file
// $PELORIN_SHIM_FULL_WHILE exists, a write to a file whose path holds
// $PELORIN_SHIM_FULL fails with ENOSPC, as on a full disk.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using CloseFunction = int (*)(int);

// The path an open descriptor names; empty when it names none.
void PathOf(int fd, char (&path)[PATH_MAX]) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
}

void Log(const char* what, const char* first, const char* second) {
    const char* log = std::getenv("PELORIN_SHIM_LOG");
    if (log == nullptr || *log == '\0') return;
    const int saved = errno;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char line[3 * PATH_MAX];
        const int length = std::snprintf(line, sizeof line, "%s %s%s%s\n", what, first, *second ? " " : "", second);
        if (length > 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<std::size_t>(length));
        }
        Next<CloseFunction>("close")(fd);
    }
    errno = saved;
}

// True while the test says the disk of the file `fd` is full.
bool DiskFull(int fd) {
    const char* part = std::getenv("PELORIN_SHIM_FULL");
    const char* flag = std::getenv("PELORIN_SHIM_FULL_WHILE");
    if (part == nullptr || *part == '\0' || flag == nullptr || *flag == '\0') return false;
    const int saved = errno;
    struct stat status {};
    bool full = ::stat(flag, &status) == 0;
    if (full) {
        char path[PATH_MAX];
        PathOf(fd, path);
        full = std::strstr(path, part) != nullptr;
    }
    errno = saved;
    return full;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    if (DiskFull(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, count);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    if (DiskFull(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
    if (DiskFull(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(fd, bytes, count, offset);
}

extern "C" int fsync(int fd) {
    char path[PATH_MAX];
    PathOf(fd, path);
    Log("fsync", path, "");
    return Next<int (*)(int)>("fsync")(fd);
}

extern "C" int rename(const char* from, const char* to) {
    char fromPath[PATH_MAX];
    char toPath[PATH_MAX];
    if (::realpath(from, fromPath) == nullptr) std::snprintf(fromPath, sizeof fromPath, "%s", from);
    if (::realpath(to, toPath) == nullptr) std::snprintf(toPath, sizeof toPath, "%s", to);
    Log("rename", fromPath, toPath);
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int close(int fd) {
    const char* fail = std::getenv("PELORIN_SHIM_FAIL_CLOSE");
    char path[PATH_MAX];
    PathOf(fd, path);
    const int result = Next<CloseFunction>("close")(fd);
    if (result == 0 && fail != nullptr && *fail != '\0' && std::strstr(path, fail) != nullptr) {
        errno = EIO;
        return -1;
    }
    return result;
}
