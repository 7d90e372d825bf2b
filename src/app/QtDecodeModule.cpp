#include "app/QtDecodeModule.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>
#include <vector>

namespace pelorin {
namespace {

using EntryPoint = const QtDecodeFunctions* (*)();

std::vector<std::filesystem::path> ModuleCandidates() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path folder = program.parent_path();
    return {folder / kQtDecodeModuleName, folder / PELORIN_MODULE_DIR_FROM_BINDIR / kQtDecodeModuleName};
}

}  // namespace

const QtDecodeFunctions* LoadQtDecodeModule(std::string& error) {
    const std::vector<std::filesystem::path> candidates = ModuleCandidates();
    if (candidates.empty()) {
        error = "cannot find the program's own folder";
        return nullptr;
    }
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code missing;
        if (!std::filesystem::is_regular_file(candidate, missing)) continue;
        // Kept open for the rest of the run: its functions are in use until
        // the program ends.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            error = ::dlerror();
            return nullptr;
        }
        if (const auto entry = reinterpret_cast<EntryPoint>(::dlsym(module, kQtDecodeEntryPoint))) return entry();
        error = candidate.string() + ": no " + kQtDecodeEntryPoint;
        return nullptr;
    }
    error = std::string(kQtDecodeModuleName) + " is neither beside the program nor in " +
            (candidates.back().parent_path().lexically_normal().string());
    return nullptr;
}

}  // namespace pelorin
