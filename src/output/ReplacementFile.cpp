#include "output/ReplacementFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {
namespace {

// Temporaries are ".pelorin-NAME-PID-XXXXXX": the name of their target (its
// first bytes, so that a long one leaves room), the writer's process number
// and mkostemp's six characters.
constexpr std::string_view kTemporaryStart = ".pelorin-";
constexpr std::size_t kNameBytesInTemporary = 160;
constexpr std::string_view kUniqueEnd = "XXXXXX";

// A temporary is stale when its writer cannot still be writing it. Its
// process number alone does not tell: the folder may be shared with another
// machine, where that number is a process running there, and a number is
// reused. So a temporary is stale when no process of its number runs here
// and it has not been written for a minute (a writer on another machine
// writes at least that often while it has records to give), or when it has
// not been written for a day, whatever runs under its number.
constexpr std::time_t kIdleOfAGoneWriter = 60;
constexpr std::time_t kIdleOfAnyWriter = 24 * 60 * 60;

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

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryPrefix(const std::string& target) {
    return std::string(kTemporaryStart) + NameOf(target).substr(0, kNameBytesInTemporary) + "-";
}

// A new file gets the mode a plain create would give it.
// The umask is read, never set: setting it, even for a moment, would
// change the mode of a file another thread makes meanwhile.
mode_t ModeForNewFile() {
    std::ifstream status("/proc/self/status");
    unsigned int mask = 022;
    for (std::string line; std::getline(status, line);) {
        if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1) break;
    }
    return static_cast<mode_t>(0666 & ~mask);
}

// 0 when the existing target may be replaced, else why not.
int ReplaceRefusal(const std::string& target, mode_t mode) {
    if ((mode & 0222) == 0) return EACCES;
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool IsDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The writer's process number of one of our temporaries for the target
// whose temporaries start with `prefix`; 0 for any other name.
pid_t WriterOfTemporary(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return 0;
    const std::string_view rest = name.substr(prefix.size());
    if (rest.size() < kUniqueEnd.size() + 2 || rest[rest.size() - kUniqueEnd.size() - 1] != '-') return 0;
    const std::string_view number = rest.substr(0, rest.size() - kUniqueEnd.size() - 1);
    if (!IsDigits(number) || number.size() > 9) return 0;
    for (const char c : rest.substr(number.size() + 1)) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric) return 0;
    }
    return static_cast<pid_t>(std::atol(std::string(number).c_str()));
}

bool IsStale(pid_t writer, const struct stat& status) {
    const std::time_t idle = std::time(nullptr) - status.st_mtime;
    const bool writerGone = ::kill(writer, 0) != 0 && errno == ESRCH;
    return idle >= kIdleOfAnyWriter || (writerGone && idle >= kIdleOfAGoneWriter);
}

// Removes the stale temporaries of ours that writers of the target left.
void RemoveStaleTemporaries(const std::string& target) {
    DIR* folder = ::opendir(FolderOf(target).c_str());
    if (folder == nullptr) return;
    const std::string prefix = TemporaryPrefix(target);
    while (const dirent* entry = ::readdir(folder)) {
        const pid_t writer = WriterOfTemporary(entry->d_name, prefix);
        struct stat status {};
        if (writer <= 0 || ::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && IsStale(writer, status)) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path) : path_(path), target_(ResolvedTarget(path)) {
    struct stat status {};
    if (::stat(target_.c_str(), &status) != 0) {
        OpenTemporary(ModeForNewFile());
    } else if (S_ISDIR(status.st_mode)) {
        Fail(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        OpenInPlace();
    } else if (const int refusal = ReplaceRefusal(target_, status.st_mode); refusal != 0) {
        Fail(refusal);
    } else {
        OpenTemporary(status.st_mode & 07777);
    }
}

ReplacementFile::~ReplacementFile() { Abandon(); }

void ReplacementFile::OpenTemporary(mode_t mode) {
    RemoveStaleTemporaries(target_);
    std::string temporary =
        FolderOf(target_) + "/" + TemporaryPrefix(target_) + std::to_string(::getpid()) + "-" + std::string(kUniqueEnd);
    fd_ = FileDescriptor(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd_.IsOpen()) {
        Fail(errno);
        return;
    }
    temporary_ = std::move(temporary);
    if (::fchmod(fd_.Get(), mode) != 0) Fail(errno);
}

void ReplacementFile::OpenInPlace() {
    // O_NONBLOCK: a FIFO with no reader fails at once instead of hanging;
    // once open, writes wait for the reader as any writer's do.
    fd_ = FileDescriptor(::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK));
    if (!fd_.IsOpen()) {
        Fail(errno);
        return;
    }
    ::fcntl(fd_.Get(), F_SETFL, ::fcntl(fd_.Get(), F_GETFL) & ~O_NONBLOCK);
}

void ReplacementFile::Fail(int code) {
    if (failure_.Ok()) failure_ = FileResult::Failed(code, path_);
}

void ReplacementFile::Write(std::string_view bytes) {
    if (!Ok() || finished_) return;
    if (const int code = WriteAllBytes(fd_.Get(), bytes); code != 0) {
        Fail(code);
        return;
    }
    written_ += static_cast<off_t>(bytes.size());
    // A file written in pieces has the disk start on each megabyte as it
    // is written, so that Commit's fsync waits only for the last.
    if (!temporary_.empty() && written_ - writeBackFrom_ >= kWriteBackStep) {
        ::sync_file_range(fd_.Get(), writeBackFrom_, written_ - writeBackFrom_, SYNC_FILE_RANGE_WRITE);
        writeBackFrom_ = written_;
    }
}

FileResult ReplacementFile::Commit() {
    if (finished_) return failure_;
    if (Ok() && !temporary_.empty() && ::fsync(fd_.Get()) != 0) Fail(errno);
    if (fd_.IsOpen()) {
        if (const int code = fd_.Close(); code != 0) Fail(code);
    }
    // The target may have been made read-only while this was written.
    struct stat status {};
    if (Ok() && !temporary_.empty() && ::stat(target_.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        if (const int refusal = ReplaceRefusal(target_, status.st_mode); refusal != 0) Fail(refusal);
    }
    if (Ok() && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(errno);
    if (Ok()) temporary_.clear();
    Abandon();
    return failure_;
}

void ReplacementFile::Abandon() {
    finished_ = true;
    fd_ = FileDescriptor();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace pelorin
