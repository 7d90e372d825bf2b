// The main of a fuzz target in the normal build: feeds every file of the
// folders (or the files) it is given to the target, so that the seed
// corpus and every crash found before are checked on each test run without
// clang and libFuzzer. A target's check that fails aborts the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& argument) {
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(argument)) {
        for (const auto& entry : std::filesystem::directory_iterator(argument)) {
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        }
        std::sort(inputs.begin(), inputs.end());
    } else {
        inputs.push_back(argument);
    }
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t fed = 0;
    for (int index = 1; index < argc; ++index) {
        for (const std::filesystem::path& path : InputsOf(argv[index])) {
            std::ifstream file(path, std::ios::binary);
            if (!file) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 1;
            }
            const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // Twice, as libFuzzer runs many inputs in one process: a target
            // that carries state from one run into the next fails here too.
            for (int run = 0; run < 2; ++run) {
                LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            }
            ++fed;
        }
    }
    std::printf("%zu inputs fed\n", fed);
    // An empty or missing corpus would pass without checking anything.
    return fed > 0 ? 0 : 1;
}
