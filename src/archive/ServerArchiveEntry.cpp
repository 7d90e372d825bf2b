// The entry point of the PostgreSQL back end's module.
#include "archive/PostgresArchive.h"
#include "archive/ServerArchive.h"

namespace {

// Forwards to PostgresArchive::Open, so the table can hold a plain function pointer.
std::unique_ptr<pelorin::MissionArchive> Open(const std::string& uri, pelorin::ArchiveResult& result,
                                              const std::string& password, pelorin::ArchiveUse use,
                                              const pelorin::ArchiveNotice& notice) {
    return pelorin::PostgresArchive::Open(uri, result, password, use, notice);
}

// Has static storage, so the pointer returned stays valid for as long as the module is loaded.
constexpr pelorin::ServerArchiveFunctions kFunctions{&Open};

}  // namespace

// extern "C" keeps the name unmangled so it matches kServerArchiveEntryPoint, and default
// visibility exports it whatever the module's default visibility is.
extern "C" __attribute__((visibility("default"))) const pelorin::ServerArchiveFunctions* PelorinServerArchiveFunctions() {
    return &kFunctions;
}
