// Reads arbitrary bytes as hex lines, and tests them for their layout.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzExportFile.h"
#include "capture/CaptureReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    static fuzz::InputInMemory input("hex-lines");
    static const CaptureReader& reader = *FindCaptureReader("hex-lines");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // One count at most for each line.
    fuzz::CheckNetworkExportRead(input.Write(text), text, reader, fuzz::MostLines(text));
    return 0;
}
