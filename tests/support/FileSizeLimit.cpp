#include "support/FileSizeLimit.h"

#include <csignal>

namespace pelorin::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // A write beyond the limit fails instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

}  // namespace pelorin::test
