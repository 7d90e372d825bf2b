/*
 * Renders limit excursions and per-record limit states for export. ExcursionText gives a readable
 * sentence and AppendExcursionJsonLine a JSON object per excursion. The WithLimits writers extend
 * the plain JSON line and table CSV row with each selected channel's colour verdict. The JSON line
 * comes from the plain writer and is reopened by dropping its closing "}\n" before the "limits"
 * array is added. The Selected functions walk positions 1 to RecordCount and write only records
 * the selection keeps, each under its store position.
 */
#include "output/LimitReport.h"

#include <array>
#include <charconv>

#include "output/JsonlWriter.h"
#include "output/TableCsvWriter.h"
#include "telemetry/DisplayText.h"
#include "telemetry/JsonText.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

// LimitSide::None, and any value outside the named cases, falls through to "none".
std::string_view SideName(LimitSide side) {
    switch (side) {
        case LimitSide::Low:
            return "low";
        case LimitSide::High:
            return "high";
        case LimitSide::State:
            return "state";
        case LimitSide::None:
            break;
    }
    return "none";
}

void AppendWholeNumber(std::string& out, std::int64_t number) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// An empty ISO text means the stamp is not a whole time, which is written as JSON null.
void AppendIsoTimeOrNull(std::string& out, const std::string& stamp) {
    const std::string iso = IsoTimeOfStamp(stamp);
    if (iso.empty()) {
        out += "null";
    } else {
        AppendJsonString(out, iso);
    }
}

// Takes the line end off a line, so that cells or members can follow.
void DropEnding(std::string& out, std::string_view ending) {
    // The ending is removed only when present, so the members appended next follow whatever the
    // line ends with.
    if (out.ends_with(ending)) out.resize(out.size() - ending.size());
}

// A value's limit state, or nothing where its channel has no limits: a
// "green" there would read as checked.
std::string_view StateCell(std::size_t channel, const std::array<LimitVerdict, kChannelCount>& verdicts,
                           const LimitSet& limits) {
    // A channel index outside the table also gives an empty cell, so verdicts is never read past
    // its end.
    if (channel >= kChannelCount || !limits.Of(channel).Any()) return {};
    return LimitColourName(verdicts[channel].colour);
}

std::string StampOrNone(const std::string& stamp) { return stamp.empty() ? "(no time)" : stamp; }

}  // namespace

std::string ExcursionText(const LimitExcursion& excursion, const LimitSet& limits, char decimalSeparator) {
    const ChannelInfo& info = ChannelTable::At(excursion.channel);
    std::string text(LimitColourName(excursion.colour));
    text += ' ';
    text += info.name;
    text += ": ";
    // A single-record excursion names one record and stamp; otherwise both ends are given, as
    // "records 12 to 30, A to B".
    if (excursion.firstRecord == excursion.lastRecord) {
        text += "record " + std::to_string(excursion.firstRecord) + ", " + StampOrNone(excursion.firstTime);
    } else {
        text += "records " + std::to_string(excursion.firstRecord) + " to " + std::to_string(excursion.lastRecord) +
                ", " + StampOrNone(excursion.firstTime) + " to " + StampOrNone(excursion.lastTime);
    }
    // A value ChannelDisplayText cannot show is written as "?".
    text += ", worst " + ChannelDisplayText(excursion.channel, excursion.worstValue, decimalSeparator).value_or("?");
    // State channels show a state name, not a number, so no unit follows.
    if (!info.unit.empty() && excursion.side != LimitSide::State) {
        text += ' ';
        text += info.unit;
    }
    text += " at record " + std::to_string(excursion.worstRecord) + " (";
    text += LimitBoundText(limits, excursion.channel, {excursion.colour, excursion.side}, excursion.worstValue,
                           decimalSeparator);
    text += ')';
    return text;
}

void AppendExcursionJsonLine(std::string& out, const LimitExcursion& excursion, const LimitSet& limits) {
    out += "{\"channel\": ";
    AppendWholeNumber(out, static_cast<std::int64_t>(excursion.channel));
    out += ", \"name\": ";
    AppendJsonString(out, ChannelTable::At(excursion.channel).name);
    out += ", \"colour\": ";
    AppendJsonString(out, LimitColourName(excursion.colour));
    out += ", \"side\": ";
    AppendJsonString(out, SideName(excursion.side));
    out += ", \"first_record\": ";
    AppendWholeNumber(out, excursion.firstRecord);
    out += ", \"last_record\": ";
    AppendWholeNumber(out, excursion.lastRecord);
    out += ", \"first_timestamp\": ";
    AppendJsonString(out, excursion.firstTime);
    out += ", \"last_timestamp\": ";
    AppendJsonString(out, excursion.lastTime);
    out += ", \"first_time_utc\": ";
    AppendIsoTimeOrNull(out, excursion.firstTime);
    out += ", \"last_time_utc\": ";
    AppendIsoTimeOrNull(out, excursion.lastTime);
    out += ", \"worst\": ";
    AppendJsonNumber(out, excursion.worstValue);
    out += ", \"worst_record\": ";
    AppendWholeNumber(out, excursion.worstRecord);
    out += ", \"bound\": ";
    // The bound is written with '.' as decimal separator, unlike ExcursionText, whose caller
    // chooses it.
    AppendJsonString(out, LimitBoundText(limits, excursion.channel, {excursion.colour, excursion.side},
                                         excursion.worstValue, '.'));
    out += "}\n";
}

void AppendJsonLineWithLimits(std::string& out, std::int64_t position, const TelemetryRecord& record,
                              std::span<const std::size_t> channels, const LimitSet& limits) {
    AppendJsonLine(out, position, record, channels);
    DropEnding(out, "}\n");
    // Verdicts are computed for every channel of the record and then read only at the selected
    // ones.
    const auto verdicts = limits.CheckRecord(record);
    out += ", \"limits\": [";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i > 0) out += ", ";
        // An empty state, for a channel without limits or outside the table, becomes null. Each
        // item matches the values array by position.
        if (const std::string_view state = StateCell(channels[i], verdicts, limits); state.empty()) {
            out += "null";
        } else {
            AppendJsonString(out, state);
        }
    }
    out += "]}\n";
}

void AppendTableCsvHeaderWithLimits(std::string& out, std::span<const std::size_t> channels) {
    out += "record,time_utc,source";
    // Each channel takes two columns: its value's header and "<name> limit". These match the value
    // and state cells that each row adds per channel.
    for (const std::size_t channel : channels) {
        out += ',';
        AppendChannelHeaderCell(out, channel);
        // Channel names hold no comma or quote; a cell needs no quoting.
        out += ',';
        out += ChannelTable::At(channel).name;
        out += " limit";
    }
    out += '\n';
}

void AppendTableCsvRowWithLimits(std::string& out, std::int64_t position, const TelemetryRecord& record,
                                 std::span<const std::size_t> channels, const LimitSet& limits) {
    AppendTableCsvRowStart(out, position, record);
    const auto verdicts = limits.CheckRecord(record);
    for (const std::size_t channel : channels) {
        AppendTableCsvValueCell(out, channel, record);
        out += ',';
        // An empty state leaves the cell blank, so every row keeps the header's column count.
        out += StateCell(channel, verdicts, limits);
    }
    out += '\n';
}

std::string SelectedJsonLinesWithLimits(const RecordStore& store, const RecordSelection& selection,
                                        const LimitSet& limits) {
    std::string lines;
    // Positions run from 1, and a kept record keeps its store position, so the numbers written can
    // skip.
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        const TelemetryRecord& record = store.At(position);
        if (selection.Keeps(record)) AppendJsonLineWithLimits(lines, position, record, selection.Channels(), limits);
    }
    return lines;
}

std::string SelectedTableCsvTextWithLimits(const RecordStore& store, const RecordSelection& selection,
                                           const LimitSet& limits) {
    std::string csv;
    // The header is written even when no record is kept.
    AppendTableCsvHeaderWithLimits(csv, selection.Channels());
    for (std::int32_t position = 1; position <= store.RecordCount(); ++position) {
        const TelemetryRecord& record = store.At(position);
        if (selection.Keeps(record)) AppendTableCsvRowWithLimits(csv, position, record, selection.Channels(), limits);
    }
    return csv;
}

}  // namespace pelorin
