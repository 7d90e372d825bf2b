#pragma once

#include <string>

namespace pelorin {

// What an operation on a file came to. A failure keeps the system error
// number and the path; the words for the user are made only where they are
// shown.
struct FileResult {
    // The system error number of the failure; 0 when it worked.
    int code = 0;
    std::string path;
    // What happened, where no error number says it all (e.g. "not a regular
    // file but a FIFO"); empty otherwise.
    std::string what;

    static FileResult Failed(int code, std::string path, std::string what = {}) {
        return {code, std::move(path), std::move(what)};
    }

    bool Ok() const { return code == 0; }
    // `what`, or the system's words for the error number ("disk full" for ENOSPC).
    std::string Reason() const;
    // "path: reason".
    std::string Text() const { return path + ": " + Reason(); }
};

}  // namespace pelorin
