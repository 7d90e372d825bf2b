// Reads arbitrary bytes as SatNOGS API frames (an array or JSON Lines), and
// tests them for their layout; cuts an array into its elements directly too,
// with the file's first bytes read before as the reader reads them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "FuzzExportFile.h"
#include "capture/CaptureReaders.h"
#include "capture/JsonArrayElements.h"

namespace {

using namespace pelorin;
using Json = nlohmann::json;

// Deep nesting only costs the stack of the comparison below: nothing about
// the cutting, which does not recurse.
constexpr std::size_t kMostBracketsCompared = 512;

void CheckArrayElements(std::string_view text) {
    // The bytes read before: any number, chosen by the last byte.
    const std::size_t readBefore = std::min<std::size_t>(text.size() - 1, static_cast<std::uint8_t>(text.back()));
    const std::string_view before = text.substr(1, readBefore);
    const std::string_view after = text.substr(1 + readBefore);
    static fuzz::InputInMemory rest("json-array");
    const std::string& path = rest.Write(after);
    InputFile input(path);
    JsonArrayElements elements(input, before, 1);

    const std::int64_t mostLines = 1 + static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
    std::vector<std::string> texts;
    std::size_t searchFrom = 0;
    std::int64_t previousLine = 1;
    while (const auto element = elements.Next()) {
        FUZZ_CHECK(texts.size() < text.size());
        FUZZ_CHECK(element->line >= previousLine && element->line <= mostLines);
        previousLine = element->line;
        if (element->overlong) {
            FUZZ_CHECK(element->text.empty());
            texts.emplace_back();
            continue;
        }
        // Each element is a piece of the array, in order, and no piece is cut twice.
        FUZZ_CHECK(!element->text.empty() && element->text.size() <= JsonArrayElements::kMaxElementLength);
        const std::size_t found = text.find(element->text, searchFrom);
        FUZZ_CHECK(found != std::string_view::npos);
        searchFrom = found + element->text.size();
        texts.emplace_back(element->text);
    }
    FUZZ_CHECK(input.Status().Ok());

    // A whole array of JSON: its elements are the ones the parser finds.
    if (static_cast<std::size_t>(std::count_if(text.begin(), text.end(),
                                               [](char c) { return c == '[' || c == '{'; })) > kMostBracketsCompared) {
        return;
    }
    const Json array = Json::parse(text.begin(), text.end(), nullptr, false);
    if (array.is_discarded() || !array.is_array()) return;
    FUZZ_CHECK(texts.size() == array.size());
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (texts[index].empty()) continue;
        const Json element = Json::parse(texts[index], nullptr, false);
        FUZZ_CHECK(!element.is_discarded() && element == array[index]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputInMemory input("satnogs-json");
    static const CaptureReader& reader = *FindCaptureReader("satnogs-json");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // One count at most for each element or line: at least a byte each.
    fuzz::CheckNetworkExportRead(input.Write(text), text, reader, static_cast<std::int64_t>(size));
    if (text.starts_with('[')) CheckArrayElements(text);
    return 0;
}
