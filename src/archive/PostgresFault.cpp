#include "archive/PostgresFault.h"

namespace pelorin {

ArchiveFault PostgresFault(std::string_view sqlState) {
    // Disk full, or out of room to extend a file.
    if (sqlState == "53100") return ArchiveFault::DiskFull;
    // Another station's add held the lock beyond the wait allowed, or the
    // wait was ended (StopWaiting cancels the statement waiting).
    if (sqlState == "55P03" || sqlState == "57014") return ArchiveFault::Busy;
    // Data or an index found corrupt.
    if (sqlState == "XX001" || sqlState == "XX002") return ArchiveFault::Damaged;
    // The connection failed, or the server is shutting down or starting.
    if (sqlState.starts_with("08") || sqlState == "57P01" || sqlState == "57P02" || sqlState == "57P03") {
        return ArchiveFault::Unreachable;
    }
    if (sqlState == "28P01") return ArchiveFault::NeedsPassword;
    return ArchiveFault::Other;
}

}  // namespace pelorin
