// Parses arbitrary bytes as conf.ini.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "telemetry/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Settings settings = ParseSettings(text, Settings{"/default/", true});
    // A path only ever comes from the text itself, without line ends.
    FUZZ_CHECK(settings.imagePath == "/default/" || text.find(settings.imagePath) != std::string_view::npos);
    FUZZ_CHECK(settings.imagePath.find_first_of("\r\n") == std::string::npos);
    return 0;
}
