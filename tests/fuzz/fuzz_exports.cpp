// Fills records with arbitrary doubles and time stamps and writes the CSV,
// the TLM report and the JSON lines of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "output/CsvWriter.h"
#include "output/JsonlWriter.h"
#include "output/TlmReport.h"
#include "telemetry/DisplayText.h"

namespace {

// Counts one character; the checks below count separators and line ends instead of parsing the
// output.
std::size_t Count(const std::string& text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    static RecordStore store;
    store.Reset();
    // Each record consumes its channel doubles plus eight timestamp bytes. A leftover shorter than
    // a record is ignored, and at most 20 records are built.
    constexpr std::size_t kRecordBytes = kChannelCount * sizeof(double) + 8;
    for (std::size_t offset = 0; offset + kRecordBytes <= size && store.RecordCount() < 20; offset += kRecordBytes) {
        TelemetryRecord& record = *store.Append();
        // Raw bytes become doubles unchanged, so NaN and infinities reach the writers, and the
        // 8-byte timestamp may hold line ends or semicolons.
        std::memcpy(record.Values.data(), data + offset, kChannelCount * sizeof(double));
        record.Timestamp.assign(reinterpret_cast<const char*>(data + offset + kChannelCount * sizeof(double)), 8);
    }
    // An even first byte picks ',', an odd or missing one '.'.
    const char separator = size > 0 && data[0] % 2 == 0 ? ',' : '.';
    const std::string csv = CsvText(store, separator);
    // One line end per record plus one more, with kChannelCount semicolons on each of those lines,
    // whatever the bytes were.
    FUZZ_CHECK(Count(csv, '\n') == static_cast<std::size_t>(store.RecordCount()) + 1);
    FUZZ_CHECK(Count(csv, ';') == kChannelCount * (static_cast<std::size_t>(store.RecordCount()) + 1));
    const std::string jsonl = JsonLines(store);
    FUZZ_CHECK(Count(jsonl, '\n') == static_cast<std::size_t>(store.RecordCount()));
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        const std::string report = TlmReportText(RecordDisplayTexts(store.At(position), separator));
        FUZZ_CHECK(Count(report, '\n') == 34);
    }
    return 0;
}
