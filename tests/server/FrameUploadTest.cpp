/*
 * Checks that ReadTelemetryForm turns a URL-encoded upload form into an archive frame, or refuses
 * it with one UploadFault and a non-empty reason, and that FormFields::Parse decodes such forms.
 * Each test builds its body from TelemetryBytes and Form and reads it against kRules, which holds
 * the satellite's noradID and two time bounds that the TimeBeforeMissionStart and TimeAhead cases
 * fall outside of. An accepted frame's values are compared with DecodeFrameValues on the same
 * bytes, so the upload path and a load must agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "archive/FrameValues.h"
#include "server/FormFields.h"
#include "server/FrameUpload.h"
#include "synth/CaptureSynth.h"

namespace pelorin {
namespace {

// 2026-04-21T10:20:30Z and the server's clock a day later.
constexpr std::int64_t kStampMs = 1776766830000;
// The last bound is kStampMs plus 86,400,000 ms, one day, so the form's own stamp lies inside it
// and a timestamp past it is refused as TimeAhead.
const UploadRules kRules{"99999", 946'684'800'000, kStampMs + 24 * 3600 * 1000};

// A telemetry frame of the satellite from the addresses on (no command byte).
synth::Bytes TelemetryBytes(const char* source = "PELOR") {
    // Build puts a command byte first; starting the copy at begin() + 1 leaves the frame from the
    // addresses on, the shape the upload form carries.
    const synth::Bytes withCommand = synth::TelemetryFrame().U32(0, 1234).Build(source);
    return synth::Bytes(withCommand.begin() + 1, withCommand.end());
}

std::string Form(const std::string& frameHex, const std::string& extra = "") {
    return "noradID=99999&source=QA1XYZ&timestamp=2026-04-21T10%3A20%3A30.123Z&frame=" + frameHex +
           "&locator=JO62qm&azimuth=120.5" + extra;
}

TEST(FrameUploadTest, AFormBecomesTheFrameAStationReceivedDecodedAsALoadDecodesIt) {
    const synth::Bytes bytes = TelemetryBytes();
    const FrameUpload upload = ReadTelemetryForm(Form(synth::Hex(bytes)), kRules);
    ASSERT_TRUE(upload.Ok()) << upload.reason;
    EXPECT_EQ(upload.frame.bytes, bytes);
    EXPECT_TRUE(upload.frame.telemetry);
    EXPECT_TRUE(upload.frame.decoded);
    EXPECT_EQ(upload.frame.values, DecodeFrameValues(bytes));
    ASSERT_EQ(upload.frame.receptions.size(), 1u);
    // Whole seconds, as every other way into the archive stamps a reception.
    EXPECT_EQ(upload.frame.receptions[0].timeMs, kStampMs);
    EXPECT_EQ(upload.frame.receptions[0].station, "QA1XYZ");
    EXPECT_EQ(upload.frame.receptions[0].origin, ReceptionOrigin::Upload);

    // Another station's frame is read, not decoded; lower-case hex is hex.
    std::string lower = synth::Hex(TelemetryBytes("QK3WN"));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const FrameUpload other = ReadTelemetryForm(Form(lower), kRules);
    ASSERT_TRUE(other.Ok()) << other.reason;
    EXPECT_FALSE(other.frame.telemetry);
    EXPECT_FALSE(other.frame.decoded);
}

TEST(FrameUploadTest, EachBadInputIsRefusedWithItsFault) {
    const std::string good = synth::Hex(TelemetryBytes());
    struct Case {
        std::string body;
        UploadFault fault;
    };
    // Each body breaks one rule: a bad percent escape or an empty field name is MalformedForm; a
    // required field absent (frame) or given twice (source) is MissingField; an odd-length, empty
    // or non-hex frame is NotHex, including a + that decodes to a space; 1025 bytes is
    // FrameTooLong; an empty source, 65 characters, a newline or a lone 0xFF byte is BadStation.
    const Case cases[] = {
        {"source=QA1XYZ&timestamp=2026-04-21T10:20:30Z&frame=%G1", UploadFault::MalformedForm},
        {"source=QA1XYZ&timestamp=2026-04-21T10:20:30Z&frame=AB%2", UploadFault::MalformedForm},
        {"=x&source=QA1XYZ&timestamp=2026-04-21T10:20:30Z&frame=" + good, UploadFault::MalformedForm},
        {"source=QA1XYZ&timestamp=2026-04-21T10:20:30Z", UploadFault::MissingField},
        {"source=QA1XYZ&source=QK3WN&timestamp=2026-04-21T10:20:30Z&frame=" + good, UploadFault::MissingField},
        {Form("XYZ"), UploadFault::NotHex},
        {Form(good + "A"), UploadFault::NotHex},
        {Form(""), UploadFault::NotHex},
        {Form(good.substr(0, 10) + "+" + good.substr(10)), UploadFault::NotHex},
        {Form(std::string(2 * 1025, 'A')), UploadFault::FrameTooLong},
        {"source=QA1XYZ&timestamp=21.04.2026&frame=" + good, UploadFault::BadTime},
        {"source=QA1XYZ&timestamp=2026-04-23T10:20:31Z&frame=" + good, UploadFault::TimeAhead},
        {"source=QA1XYZ&timestamp=1999-12-31T23:59:59Z&frame=" + good, UploadFault::TimeBeforeMissionStart},
        {"source=&timestamp=2026-04-21T10:20:30Z&frame=" + good, UploadFault::BadStation},
        {"source=" + std::string(65, 'Q') + "&timestamp=2026-04-21T10:20:30Z&frame=" + good, UploadFault::BadStation},
        {"source=QA1%0AXYZ&timestamp=2026-04-21T10:20:30Z&frame=" + good, UploadFault::BadStation},
        {"source=QA1%FFXYZ&timestamp=2026-04-21T10:20:30Z&frame=" + good, UploadFault::BadStation},
        {"noradID=12345&source=QA1XYZ&timestamp=2026-04-21T10:20:30Z&frame=" + good, UploadFault::OtherSatellite},
    };
    for (const Case& c : cases) {
        const FrameUpload upload = ReadTelemetryForm(c.body, kRules);
        // The body is cut to 120 characters so the 2050-character frame case does not flood the
        // failure message.
        EXPECT_EQ(upload.fault, c.fault) << c.body.substr(0, 120) << ": " << upload.reason;
        EXPECT_FALSE(upload.reason.empty()) << c.body.substr(0, 120);
    }
}

TEST(FrameUploadTest, NamesThatLookLikeSqlOrQuotesAreTakenAsTheyAreUpToSixtyFourCharacters) {
    const std::string good = synth::Hex(TelemetryBytes());
    const std::string sixtyFour = std::string(60, 'Q') + "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";  // 64 characters, 68 bytes
    // The first name carries quotes, a semicolon and a comment marker that must reach the station
    // field unchanged; the second sits on the 64-character limit while being 68 bytes, and 65
    // plain characters are refused above, so the limit counts characters, not bytes.
    for (const std::string& name : {std::string("x'); DROP TABLE frames;-- \"Q\""), sixtyFour}) {
        std::string escaped;
        // Every byte, even a plain letter, is percent-encoded in upper-case hex, e.g. a quote
        // (0x27) becomes %27, so nothing in the name can be read as form syntax.
        for (const char c : name) {
            static const char* const kDigits = "0123456789ABCDEF";
            escaped += '%';
            escaped += kDigits[static_cast<unsigned char>(c) >> 4];
            escaped += kDigits[static_cast<unsigned char>(c) & 15];
        }
        const FrameUpload upload = ReadTelemetryForm("source=" + escaped + "&timestamp=2026-04-21T10:20:30Z&frame=" + good, kRules);
        ASSERT_TRUE(upload.Ok()) << name << ": " << upload.reason;
        EXPECT_EQ(upload.frame.receptions[0].station, name);
    }
    // Without a satellite of its own the server takes any noradID.
    UploadRules anySatellite = kRules;
    anySatellite.norad.clear();
    EXPECT_TRUE(ReadTelemetryForm("noradID=12345&source=QA1XYZ&timestamp=2026-04-21T10:20:30Z&frame=" + good,
                                  anySatellite)
                    .Ok());
}

TEST(FormFieldsTest, DecodesPlusAndPercentAndKeepsFieldsNamedTwice) {
    // The input covers + as a space, %2b as a literal plus, an empty segment between && that is
    // skipped, a second a, a field with an empty value and a bare name without =.
    const auto form = FormFields::Parse("a=1+2&b=%41%2b&&a=3&empty=&flag");
    ASSERT_TRUE(form.has_value());
    // Value returns the first a, while Count sees both.
    EXPECT_EQ(form->Value("a"), "1 2");
    EXPECT_EQ(form->Count("a"), 2u);
    EXPECT_EQ(form->Value("b"), "A+");
    EXPECT_EQ(form->Value("empty"), "");
    EXPECT_EQ(form->Value("flag"), "");
    EXPECT_FALSE(form->Value("missing").has_value());
    // An empty body is a valid form, not a parse failure.
    EXPECT_TRUE(FormFields::Parse("").has_value());
}

}  // namespace
}  // namespace pelorin
