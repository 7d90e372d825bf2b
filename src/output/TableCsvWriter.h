#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "telemetry/RecordStore.h"

namespace pelorin {

// The table CSV for analysis tools (RFC 4180: "," between cells, "."
// decimals whatever the locale, LF, UTF-8): a header line
// "record,time_utc,source," and each channel's name with its unit in
// brackets ("Battery 1 Volt [V]"), then one line per record: its number,
// its time "2026-04-21T10:30:00Z" (empty when it has no whole stamp), its
// source, and the values as AppendTableCsvNumber writes them, a named state
// as its name ("DETUMB"). A text cell that begins with "=", "+", "-" or "@"
// gets a "'" before it ("'- + -"), so that a spreadsheet never takes it for
// a formula; numbers ("-1.5") are never changed so.
std::string TableCsvText(const RecordStore& store);

// The numbers of all channels, 0 to 62, for the functions below.
const std::vector<std::size_t>& AllChannels();

// The header line of the given channels, LF included.
void AppendTableCsvHeader(std::string& out, std::span<const std::size_t> channels);

// The header cell of one channel: its name with its unit in brackets
// ("Battery 1 Volt [V]"), quoted where the CSV needs it.
void AppendChannelHeaderCell(std::string& out, std::size_t channel);

// The first cells of a record's line, its number, time and source, without
// the comma after them.
void AppendTableCsvRowStart(std::string& out, std::int64_t position, const TelemetryRecord& record);

// A comma and the cell of one channel's value in the record.
void AppendTableCsvValueCell(std::string& out, std::size_t channel, const TelemetryRecord& record);

// The line of one record with the given channels, LF included.
void AppendTableCsvRow(std::string& out, std::int64_t position, const TelemetryRecord& record,
                       std::span<const std::size_t> channels);

// A number of the table CSV, the text of AppendSignificantNumber: 15
// significant digits, as the value boxes round from, without the double's
// noise ("13.75889738"); nothing for a value that is not finite.
void AppendTableCsvNumber(std::string& out, double value);

// The shortest text that reads back as the same double, the very text of
// std::to_chars; nothing for a value that is not finite
// (the caller chooses what stands for it).
void AppendShortestNumber(std::string& out, double value);

}  // namespace pelorin
