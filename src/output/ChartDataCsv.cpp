/*
 * Builds the CSV text of a chart's points whose keys lie in a range, in two forms. One is for a
 * store with numbered records, where each line carries the record number, its time and the values.
 * The other is for a source without store numbers, where the record cell is left empty. Both
 * reserve room from the channel and point counts and write the header from the series' channels.
 * They then walk the points up to the shorter of keys and records, skipping breaks and keys
 * outside [lower, upper].
 */
#include "output/ChartDataCsv.h"

#include <charconv>
#include <cmath>

#include "output/TableCsvWriter.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

// A record number, a time and about twelve characters a value.
constexpr std::size_t kLineLengthBase = 32;
constexpr std::size_t kCellLength = 12;

void AppendHeader(std::string& out, const ChartSeries& series) {
    out += "record,time_utc";
    for (const std::size_t channel : series.channels) {
        out += ',';
        AppendChannelHeaderCell(out, channel);
    }
    out += '\n';
}

void AppendPointLine(std::string& out, const RecordStore& store, const ChartSeries& series, std::size_t point) {
    const std::int32_t record = series.records[point];
    char digits[16];
    // An int32 takes at most 11 characters with its sign, so 16 always suffice; ptr marks where
    // to_chars stopped.
    out.append(digits, std::to_chars(digits, digits + sizeof digits, record).ptr);
    out += ',';
    out += IsoTimeOfStamp(store.At(record).Timestamp);
    for (const std::vector<double>& row : series.values) {
        out += ',';
        // A value that is not finite leaves its cell empty.
        if (point < row.size()) AppendTableCsvNumber(out, row[point]);
    }
    out += '\n';
}

// Writes one cell per series row, leaving a cell empty where that row has fewer values than the
// point's index.
void AppendValues(std::string& out, const ChartSeries& series, std::size_t point) {
    for (const std::vector<double>& row : series.values) {
        out += ',';
        if (point < row.size()) AppendTableCsvNumber(out, row[point]);
    }
    out += '\n';
}

}  // namespace

std::string ChartDataCsvText(const ChartSource& source, const ChartSeries& series, double lower, double upper) {
    std::string csv;
    // Bounded by the shorter vector so neither keys nor records is read past its end.
    const std::size_t points = std::min(series.keys.size(), series.records.size());
    // For 2 channels and 100 points this reserves (32 + 2 * 12) * 101 = 5656 bytes; the extra line
    // is the header.
    csv.reserve((kLineLengthBase + kCellLength * series.channels.size()) * (points + 1));
    AppendHeader(csv, series);
    for (std::size_t point = 0; point < points; ++point) {
        const double key = series.keys[point];
        // Record number 0 marks a break; the negated comparison also skips a NaN key, since every
        // comparison with NaN is false.
        if (series.records[point] == 0 || !(key >= lower && key <= upper)) continue;
        // The leading comma leaves the record cell empty.
        csv += ',';
        const TelemetryRecord* record = source.Record(series.records[point]);
        // Keys are seconds; a key of 1.5 becomes 1500000 microseconds, used only when the source
        // gives no record.
        const auto microseconds = static_cast<std::int64_t>(std::floor(key * static_cast<double>(kMicrosecondsPerSecond)));
        csv += IsoTimeOfStamp(record != nullptr ? record->Timestamp : StampOfMicroseconds(microseconds));
        AppendValues(csv, series, point);
    }
    return csv;
}

std::string ChartDataCsvText(const RecordStore& store, const ChartSeries& series, double lower, double upper) {
    std::string csv;
    const std::size_t points = std::min(series.keys.size(), series.records.size());
    csv.reserve((kLineLengthBase + kCellLength * series.channels.size()) * (points + 1));
    AppendHeader(csv, series);
    for (std::size_t point = 0; point < points; ++point) {
        const double key = series.keys[point];
        // A break is no data; a record the store no longer holds belongs to a series made before a new load.
        const std::int32_t record = series.records[point];
        // Numbers run from 1 to RecordCount, so 0 and anything past the count are skipped.
        if (record < 1 || record > store.RecordCount() || !(key >= lower && key <= upper)) continue;
        AppendPointLine(csv, store, series, point);
    }
    return csv;
}

}  // namespace pelorin
