/*
 * Opens the Qt module by name and calls its entry point to get its function table; null, with the
 * reason, when opening fails.
 */
#include "app/QtDecodeModule.h"

#include "telemetry/ProgramModule.h"

namespace pelorin {

const QtDecodeFunctions* LoadQtDecodeModule(std::string& error) {
    using EntryPoint = const QtDecodeFunctions* (*)();
    void* entry = OpenProgramModuleEntry(kQtDecodeModuleName, kQtDecodeEntryPoint, PELORIN_MODULE_DIR_FROM_BINDIR, error);
    return entry == nullptr ? nullptr : reinterpret_cast<EntryPoint>(entry)();
}

}  // namespace pelorin
