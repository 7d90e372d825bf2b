/*
 * Checks the exact text JsonLines writes for a record store: one line per record holding the
 * record number, timestamp, values array, time_utc and source, in that key order. Each test pins
 * literal prefixes and suffixes, so any change of key order, spacing, escaping or number form
 * fails. The first test mixes a timed record and an untimed one; the second feeds stamp bytes that
 * need escaping and values with no JSON number form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>

#include "output/JsonlWriter.h"
#include "support/SampleRecord.h"
#include "telemetry/RecordStore.h"

namespace pelorin {
namespace {

using test::SampleRecord;
using test::StoreOf;

// The first record keeps the sample's stamp, so its time_utc gets an ISO form with a Z suffix. The
// second has an empty stamp, which gives null, and a source whose bytes above 0x7F are expected in
// the output exactly as stored.
TEST(JsonLinesTest, NewFieldsFollowTheOldOnes) {
    TelemetryRecord untimed = SampleRecord();
    untimed.Timestamp = "";
    untimed.Source = "Station_22-KO04hr; Gr\xC3\xBCn";
    const auto store = StoreOf({SampleRecord(), untimed});
    const std::string lines = JsonLines(*store);
    // Offset just past the first newline, where the second record's line begins.
    const std::size_t second = lines.find('\n') + 1;
    // 61 is the length of the literal: everything up to and including the opening bracket of the
    // values array.
    EXPECT_EQ(lines.substr(0, 61), R"({"record": 1, "timestamp": "2026-04-21 10:30:00", "values": [)");
    EXPECT_NE(lines.find(R"(0, 0], "time_utc": "2026-04-21T10:30:00Z", "source": "pass1.kss"})" "\n"),
              std::string::npos);
    EXPECT_EQ(lines.substr(second, 45), R"({"record": 2, "timestamp": "", "values": [177)");
    EXPECT_TRUE(lines.ends_with(R"(0, 0], "time_utc": null, "source": "Station_22-KO04hr; Gr)" "\xC3\xBCn\"}\n"));
}

TEST(JsonLinesTest, NumbersWithoutJsonFormAreNullAndStampBytesAreEscaped) {
    auto store = std::make_unique<RecordStore>();
    TelemetryRecord& record = *store->Append();
    // The explicit length of 10 is the five plain characters plus the five bytes that need
    // escaping.
    record.Timestamp = std::string("10:20\x7F\xE9\"\\\x01", 10);
    // Filled first so every channel not set below ends the values array as 0.5.
    record.Values.fill(0.5);
    record.Values[0] = std::numeric_limits<double>::infinity();
    record.Values[1] = -std::numeric_limits<double>::infinity();
    record.Values[2] = std::numeric_limits<double>::quiet_NaN();
    record.Values[3] = 9.773327188;
    record.Values[4] = -0.03804;
    const std::string line = JsonLines(*store);
    const std::string start =
        R"({"record": 1, "timestamp": "10:20\u007f\u00e9\"\\\u0001", "values": [null, null, null, 9.773327188, -0.03804, )";
    // Only the head and the tail are compared, because the run of 0.5 values between them is long
    // and uniform.
    EXPECT_EQ(line.substr(0, start.size()), start);
    const std::string end = R"(0.5, 0.5], "time_utc": null, "source": ""})" "\n";
    EXPECT_EQ(line.substr(line.size() - end.size()), end);
}

}  // namespace
}  // namespace pelorin
