/*
 * Turns the user's channel list and time range into a RecordSelection, and writes the chosen
 * records as CSV, table CSV or JSON lines. ParseChannels splits the text at commas and AppendItem
 * reads each item as a number, a range or a channel name. Each writer walks the store from record
 * 1 to RecordCount and keeps the records that Keeps allows, listing only the chosen channels in
 * their chosen order.
 */
#include "output/RecordSelection.h"

#include <charconv>

#include "output/CsvWriter.h"
#include "output/JsonlWriter.h"
#include "output/TableCsvWriter.h"
#include "telemetry/ChannelTable.h"
#include "telemetry/DisplayText.h"
#include "telemetry/TextHelpers.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

// A channel number spelt in digits only; nothing for any other text.
std::optional<std::size_t> ChannelNumber(std::string_view text) {
    std::size_t number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars must use up the whole text, so "7x", "+7" or " 7" give nothing. A number too
    // large for size_t also gives nothing.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return number;
}

std::optional<std::size_t> ChannelNamed(std::string_view name) {
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        const ChannelInfo& info = ChannelTable::At(channel);
        // The first channel in table order whose plain name or "name [unit]" matches exactly wins;
        // a channel without a unit matches only by its plain name.
        if (name == info.name ||
            (!info.unit.empty() && name == std::string(info.name) + " [" + std::string(info.unit) + "]")) {
            return channel;
        }
    }
    return std::nullopt;
}

// Appends the channels of one item: a number, a range "23-29" or a name.
bool AppendItem(std::string_view item, std::vector<std::size_t>& channels, std::string& error) {
    // The text is split at the first dash. When either side is not a number, such as a name
    // holding a dash, the item is looked up as a name instead.
    const std::size_t dash = item.find('-');
    const auto single = ChannelNumber(item);
    const auto low = dash == std::string_view::npos ? std::nullopt : ChannelNumber(Trim(item.substr(0, dash), kSpaces));
    const auto high = dash == std::string_view::npos ? std::nullopt : ChannelNumber(Trim(item.substr(dash + 1), kSpaces));
    if (single || (low && high)) {
        const std::size_t first = single ? *single : *low;
        const std::size_t last = single ? *single : *high;
        // A reversed range such as "29-23" is refused, and so is a range that ends past the last
        // channel.
        if (last >= kChannelCount || first > last) {
            error = "no channel " + std::string(item) + "; channels are 0 to " + std::to_string(kChannelCount - 1);
            return false;
        }
        // Channels are appended as given, so "6,6" or overlapping ranges repeat a channel.
        for (std::size_t channel = first; channel <= last; ++channel) channels.push_back(channel);
        return true;
    }
    if (const auto named = ChannelNamed(item)) {
        channels.push_back(*named);
        return true;
    }
    error = "no channel named \"" + std::string(item) + "\"";
    return false;
}

}  // namespace

RecordSelection::RecordSelection() : channels_(AllChannels()) {}

std::optional<std::vector<std::size_t>> RecordSelection::ParseChannels(std::string_view text, std::string& error) {
    std::vector<std::size_t> channels;
    // The bound uses <= so the text after the last comma is read as an item. Empty text, "6,," or
    // a trailing comma in "6," all give an empty item and fail.
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        const std::string_view item = Trim(text.substr(begin, comma - begin), kSpaces);
        if (item.empty()) {
            error = "an empty channel in \"" + std::string(text) + "\"";
            return std::nullopt;
        }
        if (!AppendItem(item, channels, error)) return std::nullopt;
        begin = comma + 1;
    }
    return channels;
}

std::optional<std::int64_t> RecordSelection::ParseTime(std::string_view text, RangeEnd end) {
    return ParseTypedTime(text, end);
}

// A selection that only reorders or repeats channels is not everything.
bool RecordSelection::IsEverything() const { return !HasTimeRange() && channels_ == AllChannels(); }

bool RecordSelection::Keeps(const TelemetryRecord& record) const {
    if (!HasTimeRange()) return true;
    const auto time = StampMicroseconds(record.Timestamp);
    // With a range set, a record whose stamp gives no microseconds is dropped.
    return time && (!from_ || *time >= *from_) && (!to_ || *time <= *to_);
}

std::string SelectedCsvText(const RecordStore& store, const RecordSelection& selection, char decimalSeparator) {
    // Every record and channel is the export itself, byte for byte.
    if (selection.IsEverything()) return CsvText(store, decimalSeparator);
    std::string csv;
    AppendCsvHeader(csv, selection.Channels());
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        const TelemetryRecord& record = store.At(position);
        if (selection.Keeps(record)) AppendCsvLine(csv, record, selection.Channels(), decimalSeparator);
    }
    return csv;
}

std::string SelectedTableCsvText(const RecordStore& store, const RecordSelection& selection) {
    if (selection.IsEverything()) return TableCsvText(store);
    std::string csv;
    AppendTableCsvHeader(csv, selection.Channels());
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        const TelemetryRecord& record = store.At(position);
        // The store position is passed on, so a kept record keeps its number in the table even
        // when earlier ones are left out.
        if (selection.Keeps(record)) AppendTableCsvRow(csv, position, record, selection.Channels());
    }
    return csv;
}

// Unlike the CSV writers, this has no shortcut for everything and always walks the records with
// the chosen channels.
std::string SelectedJsonLines(const RecordStore& store, const RecordSelection& selection) {
    std::string lines;
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        const TelemetryRecord& record = store.At(position);
        if (selection.Keeps(record)) AppendJsonLine(lines, position, record, selection.Channels());
    }
    return lines;
}

}  // namespace pelorin
