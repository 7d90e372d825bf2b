// Reads arbitrary bytes as a SatNOGS CSV export, and tests them for its layout.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzExportFile.h"
#include "capture/CaptureReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    static fuzz::InputInMemory input("satnogs-csv");
    static const CaptureReader& reader = *FindCaptureReader("satnogs-csv");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // One count at most for each line.
    fuzz::CheckNetworkExportRead(input.Write(text), text, reader, fuzz::MostLines(text));
    return 0;
}
