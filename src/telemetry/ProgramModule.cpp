/*
 * Finds a module file beside the running program, or in a folder relative to it, opens it with
 * dlopen and looks up one symbol. ModuleCandidates derives both paths from /proc/self/exe, and
 * OpenProgramModuleEntry tries them in order. The first regular file found decides the result,
 * success or failure, without trying the other.
 */
#include "telemetry/ProgramModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace pelorin {
namespace {

std::vector<std::filesystem::path> ModuleCandidates(const std::string& moduleName,
                                                    const std::string& folderFromProgram) {
    std::error_code error;
    // An empty list tells the caller that the program's own folder is unknown.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path folder = program.parent_path();
    return {folder / moduleName, folder / folderFromProgram / moduleName};
}

}  // namespace

void* OpenProgramModuleEntry(const std::string& moduleName, const std::string& entryPoint,
                             const std::string& folderFromProgram, std::string& error) {
    const std::vector<std::filesystem::path> candidates = ModuleCandidates(moduleName, folderFromProgram);
    if (candidates.empty()) {
        error = "cannot find the program's own folder";
        return nullptr;
    }
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code missing;
        if (!std::filesystem::is_regular_file(candidate, missing)) continue;
        // RTLD_NOW resolves every symbol at open, so a missing dependency fails here rather than
        // at a later call; the handle is never closed.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            error = ::dlerror();
            return nullptr;
        }
        if (void* entry = ::dlsym(module, entryPoint.c_str())) return entry;
        error = candidate.string() + ": no " + entryPoint;
        return nullptr;
    }
    // candidates.back() is folder/folderFromProgram/moduleName, so its normalized parent names the
    // install folder, e.g. /usr/bin/../lib becomes /usr/lib.
    error = moduleName + " is neither beside the program nor in " +
            candidates.back().parent_path().lexically_normal().string();
    return nullptr;
}

}  // namespace pelorin
