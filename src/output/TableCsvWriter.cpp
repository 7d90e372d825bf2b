#include "output/TableCsvWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string_view>

#include "telemetry/ChannelTable.h"
#include "telemetry/DisplayText.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

// Most cells of a record take under twelve characters with their ",".
constexpr std::size_t kTypicalLineLength = kChannelCount * 12 + 40;
// Doubles up to here hold every whole number exactly.
constexpr double kLargestExactWhole = 9007199254740992.0;

// A spreadsheet takes a cell that begins with one of these as a formula,
// which a file or station name must never become.
bool LooksLikeFormula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos;
}

// A text cell; numbers are written by AppendTableCsvNumber and never pass here.
void AppendCell(std::string& out, std::string_view text) {
    const std::string_view formulaGuard = LooksLikeFormula(text) ? "'" : "";
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += formulaGuard;
        out += text;
        return;
    }
    out += '"';
    out += formulaGuard;
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

bool IsNamedState(std::size_t channel) {
    const DisplayKind kind = ChannelTable::At(channel).kind;
    return kind != DisplayKind::TwoDecimals && kind != DisplayKind::Integer;
}

void AppendValueCell(std::string& out, std::size_t channel, double value) {
    if (IsNamedState(channel)) {
        if (const auto text = ChannelDisplayText(channel, value, '.')) {
            // The polarity's signs stand in the box with a space before each.
            const std::size_t first = text->find_first_not_of(' ');
            if (first != std::string::npos) {
                AppendCell(out, std::string_view(*text).substr(first));
                return;
            }
        }
    }
    AppendTableCsvNumber(out, value);
}

constexpr unsigned kRememberedBits = 14;
constexpr std::size_t kRememberedNumbers = std::size_t{1} << kRememberedBits;

struct NumberText {
    // A quiet NaN, which is never remembered, marks a free entry.
    std::uint64_t bits = 0x7FF8000000000000ull;
    std::uint8_t length = 0;
    char text[32];
};

// A whole number in plain digits, where std::to_chars would write just
// that: not where its exponent form is shorter ("1e+05" for 100000).
bool AppendWholeNumber(std::string& out, double value) {
    if (!(std::fabs(value) < kLargestExactWhole) || value != std::trunc(value) || (value == 0 && std::signbit(value))) {
        return false;
    }
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value)).ptr;
    const char* first = digits + (value < 0 ? 1 : 0);
    const auto length = end - first;
    const char* significantEnd = end;
    while (significantEnd - first > 1 && significantEnd[-1] == '0') --significantEnd;
    const auto significant = significantEnd - first;
    // "d.ddde+XX": below 2^53 the exponent has two digits.
    const auto exponentLength = (significant == 1 ? 1 : significant + 1) + 4;
    if (length > exponentLength) return false;
    out.append(digits, static_cast<std::size_t>(end - digits));
    return true;
}

// The calibrated channels take their values from single bytes, so a
// record's values were mostly met before: the texts `Format` gives them are
// remembered, one table for each form.
template <void (*Format)(std::string&, double)>
void AppendRememberedNumber(std::string& out, double value) {
    thread_local std::vector<NumberText> remembered(kRememberedNumbers);
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    NumberText& entry = remembered[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kRememberedBits)];
    if (entry.bits != bits) {
        std::string text;
        Format(text, value);
        entry.bits = bits;
        entry.length = static_cast<std::uint8_t>(text.copy(entry.text, sizeof entry.text));
    }
    out.append(entry.text, entry.length);
}

void AppendToChars(std::string& out, double value) {
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

bool IsExactWhole(double value) { return std::fabs(value) < kLargestExactWhole && value == std::trunc(value); }

}  // namespace

void AppendShortestNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return;
    if (AppendWholeNumber(out, value)) return;
    AppendRememberedNumber<AppendToChars>(out, value);
}

void AppendTableCsvNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return;
    // Whole numbers (times, counters) are rarely met twice: they would only
    // push the calibrated values out of the table.
    if (IsExactWhole(value)) {
        AppendSignificantNumber(out, value);
        return;
    }
    AppendRememberedNumber<AppendSignificantNumber>(out, value);
}

const std::vector<std::size_t>& AllChannels() {
    static const std::vector<std::size_t> channels = [] {
        std::vector<std::size_t> all(kChannelCount);
        std::iota(all.begin(), all.end(), std::size_t{0});
        return all;
    }();
    return channels;
}

void AppendChannelHeaderCell(std::string& out, std::size_t channel) {
    const ChannelInfo& info = ChannelTable::At(channel);
    std::string name(info.name);
    if (!info.unit.empty()) name += " [" + std::string(info.unit) + "]";
    AppendCell(out, name);
}

void AppendTableCsvHeader(std::string& out, std::span<const std::size_t> channels) {
    out += "record,time_utc,source";
    for (const std::size_t channel : channels) {
        out += ',';
        AppendChannelHeaderCell(out, channel);
    }
    out += '\n';
}

void AppendTableCsvRowStart(std::string& out, std::int64_t position, const TelemetryRecord& record) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, position).ptr);
    out += ',';
    out += IsoTimeOfStamp(record.Timestamp);
    out += ',';
    AppendCell(out, record.Source);
}

void AppendTableCsvValueCell(std::string& out, std::size_t channel, const TelemetryRecord& record) {
    out += ',';
    if (channel < kChannelCount) AppendValueCell(out, channel, record.Values[channel]);
}

void AppendTableCsvRow(std::string& out, std::int64_t position, const TelemetryRecord& record,
                       std::span<const std::size_t> channels) {
    AppendTableCsvRowStart(out, position, record);
    for (const std::size_t channel : channels) AppendTableCsvValueCell(out, channel, record);
    out += '\n';
}

std::string TableCsvText(const RecordStore& store) {
    std::string csv;
    csv.reserve(kTypicalLineLength * (static_cast<std::size_t>(store.RecordCount()) + 1));
    AppendTableCsvHeader(csv, AllChannels());
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        AppendTableCsvRow(csv, position, store.At(position), AllChannels());
    }
    return csv;
}

}  // namespace pelorin
