// Loaded into pelorin-decode with LD_PRELOAD by the tests, to see what the
// program does to its files where no file content can show it: every fsync
// and rename is written to $PELORIN_SHIM_LOG, one line each, and close()
// fails with EIO for a file whose path holds $PELORIN_SHIM_FAIL_CLOSE (after
// closing it, as a close that reports a lost write does).
// A full disk, two ways: while the file $PELORIN_SHIM_FULL_WHILE exists, a
// write to a file whose path holds $PELORIN_SHIM_FULL fails with ENOSPC; and
// where the machine grants no disk of the test's own, the files whose paths
// begin with $PELORIN_SHIM_FULL_DISK may grow by $PELORIN_SHIM_DISK_SPACE
// bytes in all, a write that would grow them further failing with ENOSPC and
// writing nothing, as on a disk that is full.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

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

// True, with errno ENOSPC, while the test says the disk of the file `fd` is full.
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
    errno = full ? ENOSPC : saved;
    return full;
}

// The bytes the files on the full disk have grown by in this process.
std::atomic<long long> grownOnDisk{0};

// How far a write of `count` bytes at `offset` (-1: the descriptor's own
// place) grows its file when that file is on the full disk; 0 otherwise.
long long GrowthOnFullDisk(int fd, std::size_t count, off_t offset) {
    const char* disk = std::getenv("PELORIN_SHIM_FULL_DISK");
    if (disk == nullptr || *disk == '\0') return 0;
    char path[PATH_MAX];
    PathOf(fd, path);
    if (std::strncmp(path, disk, std::strlen(disk)) != 0) return 0;
    struct stat status {};
    if (::fstat(fd, &status) != 0) return 0;
    if (offset < 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        offset = (flags >= 0 && (flags & O_APPEND) != 0) ? status.st_size : ::lseek(fd, 0, SEEK_CUR);
    }
    const long long end = static_cast<long long>(offset) + static_cast<long long>(count);
    return end > status.st_size ? end - status.st_size : 0;
}

// False, with errno ENOSPC, when `growth` more bytes do not fit on the full disk.
bool FitsOnFullDisk(long long growth) {
    if (growth == 0) return true;
    const char* space = std::getenv("PELORIN_SHIM_DISK_SPACE");
    const long long capacity = space != nullptr ? std::atoll(space) : 0;
    if (grownOnDisk.load() + growth > capacity) {
        errno = ENOSPC;
        return false;
    }
    grownOnDisk += growth;
    return true;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t count) {
    if (DiskFull(fd) || !FitsOnFullDisk(GrowthOnFullDisk(fd, count, -1))) return -1;
    return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, count);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
    if (DiskFull(fd) || !FitsOnFullDisk(GrowthOnFullDisk(fd, count, offset))) return -1;
    return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, data, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t count, off64_t offset) {
    if (DiskFull(fd) || !FitsOnFullDisk(GrowthOnFullDisk(fd, count, static_cast<off_t>(offset)))) return -1;
    return Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(fd, data, count, offset);
}

extern "C" ssize_t writev(int fd, const struct iovec* pieces, int count) {
    std::size_t total = 0;
    for (int index = 0; index < count; ++index) total += pieces[index].iov_len;
    if (DiskFull(fd) || !FitsOnFullDisk(GrowthOnFullDisk(fd, total, -1))) return -1;
    return Next<ssize_t (*)(int, const struct iovec*, int)>("writev")(fd, pieces, count);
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
