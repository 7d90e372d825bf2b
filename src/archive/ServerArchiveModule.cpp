#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "archive/ServerArchive.h"

namespace pelorin {
namespace {

using EntryPoint = const ServerArchiveFunctions* (*)();

// Beside the program (a build tree or a portable copy), else where the
// package installs it relative to the program's folder.
std::vector<std::filesystem::path> ModuleCandidates() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path folder = program.parent_path();
    return {folder / kServerArchiveModuleName, folder / PELORIN_MODULE_DIR_FROM_BINDIR / kServerArchiveModuleName};
}

// The module's functions, or null with the reason in `error`. A module once
// opened stays open for the rest of the run: archives of it are in use.
const ServerArchiveFunctions* LoadModule(std::string& error) {
    const std::vector<std::filesystem::path> candidates = ModuleCandidates();
    if (candidates.empty()) {
        error = "cannot find the program's own folder";
        return nullptr;
    }
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code missing;
        if (!std::filesystem::is_regular_file(candidate, missing)) continue;
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            error = ::dlerror();
            return nullptr;
        }
        if (const auto entry = reinterpret_cast<EntryPoint>(::dlsym(module, kServerArchiveEntryPoint))) return entry();
        error = candidate.string() + ": no " + kServerArchiveEntryPoint;
        return nullptr;
    }
    error = std::string(kServerArchiveModuleName) + " is neither beside the program nor in " +
            candidates.back().parent_path().lexically_normal().string();
    return nullptr;
}

}  // namespace

std::unique_ptr<MissionArchive> OpenServerArchive(const std::string& uri, ArchiveResult& result,
                                                  const std::string& password, ArchiveUse use,
                                                  const ArchiveNotice& notice) {
    std::string error;
    const ServerArchiveFunctions* functions = LoadModule(error);
    if (functions == nullptr) {
        result = ArchiveResult::Failed("Cannot open a PostgreSQL archive: " + error);
        return nullptr;
    }
    return functions->open(uri, result, password, use, notice);
}

}  // namespace pelorin
