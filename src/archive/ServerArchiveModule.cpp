/*
 * Opens a server archive through a separately loaded program module, whose entry point returns a
 * table of functions; that table's open does all the work.
 */
#include "archive/ServerArchive.h"
#include "telemetry/ProgramModule.h"

namespace pelorin {

std::unique_ptr<MissionArchive> OpenServerArchive(const std::string& uri, ArchiveResult& result,
                                                  const std::string& password, ArchiveUse use,
                                                  const ArchiveNotice& notice) {
    using EntryPoint = const ServerArchiveFunctions* (*)();
    std::string error;
    // The module is looked for relative to the binary's folder; when it cannot be found or loaded,
    // error says why and becomes the reported result.
    void* entry = OpenProgramModuleEntry(kServerArchiveModuleName, kServerArchiveEntryPoint,
                                         PELORIN_MODULE_DIR_FROM_BINDIR, error);
    if (entry == nullptr) {
        result = ArchiveResult::Failed("Cannot open a PostgreSQL archive: " + error);
        return nullptr;
    }
    return reinterpret_cast<EntryPoint>(entry)()->open(uri, result, password, use, notice);
}

}  // namespace pelorin
