#pragma once

#include <sys/resource.h>

namespace pelorin::test {

// Files of the process may grow to `bytes` only while this lives; a write
// beyond fails with EFBIG as one on a full disk does with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

}  // namespace pelorin::test
