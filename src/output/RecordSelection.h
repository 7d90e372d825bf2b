#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/UtcTime.h"
#include "telemetry/RecordStore.h"

namespace pelorin {

// Which records and channels an output holds: channels by number (0 to 62)
// in the order asked for, and a time range, both ends included. A record
// without a whole time stamp is kept only when no range is set.
class RecordSelection {
public:
    // Every record and every channel.
    RecordSelection();

    // Channels from "6,7,23-29", numbers and ranges mixed with exact names
    // ("Battery 1 Volt", or with its unit "Battery 1 Volt [V]"); nothing,
    // with the reason in `error`, for a channel that does not exist.
    static std::optional<std::vector<std::size_t>> ParseChannels(std::string_view text, std::string& error);
    // Microseconds since 1970 of an ISO-8601 time in UTC, or of a date
    // alone ("2026-04-21": its whole day, from its first microsecond as the
    // range's start to its last as its end), read as every date box reads it.
    static std::optional<std::int64_t> ParseTime(std::string_view text, RangeEnd end);

    void SetChannels(std::vector<std::size_t> channels) { channels_ = std::move(channels); }
    void SetFrom(std::int64_t microseconds) { from_ = microseconds; }
    void SetTo(std::int64_t microseconds) { to_ = microseconds; }

    const std::vector<std::size_t>& Channels() const { return channels_; }
    bool HasTimeRange() const { return from_.has_value() || to_.has_value(); }
    // The ends of the time range, in microseconds since 1970; nothing where none is set.
    std::optional<std::int64_t> From() const { return from_; }
    std::optional<std::int64_t> To() const { return to_; }
    // True when the selection is every record and every channel.
    bool IsEverything() const;
    bool Keeps(const TelemetryRecord& record) const;

private:
    std::vector<std::size_t> channels_;
    std::optional<std::int64_t> from_;
    std::optional<std::int64_t> to_;
};

// The CSV export (CsvText's form) of the chosen records and channels.
std::string SelectedCsvText(const RecordStore& store, const RecordSelection& selection, char decimalSeparator);

// The table CSV of the chosen records and channels; records keep their numbers.
std::string SelectedTableCsvText(const RecordStore& store, const RecordSelection& selection);

// The JSON lines of the chosen records and channels; records keep their numbers.
std::string SelectedJsonLines(const RecordStore& store, const RecordSelection& selection);

}  // namespace pelorin
