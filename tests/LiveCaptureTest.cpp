/*
 * Feeds KISS byte streams into a LiveCapture built over a fresh TelemetryWorkspace, then checks
 * three things: what reaches the record store, what the frame recorder callback receives, and
 * which stamp each frame takes. Live wires one capture to its own workspace and collects every
 * recorded frame. Stream builds one fixed sequence whose outcome CheckStreamRecords holds, so the
 * pieces it is fed in may change while the result must not. Lost connections, the recorder file
 * read back by the kiss loader, and record streaming past the store's capacity are all driven
 * through the same Feed calls.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "capture/LiveCapture.h"
#include "output/CaptureRecorder.h"
#include "support/LoadFixture.h"

namespace pelorin {
namespace {

using synth::KissEncode;
using synth::TelemetryFrame;
using test::Bytes;
using test::Join;
using test::TempFolder;

// The checks read this marker back as Values[5] of the stored record.
Bytes Telemetry(std::uint8_t marker) { return TelemetryFrame().Byte(11, marker).Build(); }

// 2026-12-13 02:15:00 UTC, one second later on every call.
LiveCapture::Clock SteppingClock() {
    // The counter lives in the mutable lambda, so every Live built with a fresh SteppingClock
    // starts again at the same first time. The checks expect that first call to read as 02:15:00
    // and each later call one second on.
    return [next = std::int64_t{1765592100}]() mutable { return next++; };
}

struct Recorded {
    std::string stamp;
    Bytes frame;
};

// The capture holds a reference to *workspace, so workspace is declared first and outlives it. The
// recorder lambda holds this, so a Live must stay where it was built.
struct Live {
    std::unique_ptr<TelemetryWorkspace> workspace = std::make_unique<TelemetryWorkspace>();
    std::vector<Recorded> recorded;
    std::unique_ptr<LiveCapture> capture;

    Live() {
        capture = std::make_unique<LiveCapture>(*workspace, "", SteppingClock(), "tnc");
        capture->SetFrameRecorder([this](std::string_view stamp, std::span<const std::uint8_t> frame) {
            recorded.push_back({std::string(stamp), Bytes(frame.begin(), frame.end())});
        });
    }
    const RecordStore& Store() const { return workspace->Store; }
};

// A frame of no stamp, a stamp of the TNC and its frame, another station's
// frame, and a frame of no stamp again.
Bytes Stream() {
    // The timestamp frame makes no record of its own. The frame after it carries the bytes 0xC0
    // and 0xDB, which KISS escapes on the wire, so the recorder must hand back the unescaped
    // bytes.
    return Join({KissEncode(Telemetry(1)), KissEncode(synth::TimestampFrame("2016-04-21 10:20:30")),
                 KissEncode(TelemetryFrame().Byte(11, 0xC0).Byte(12, 0xDB).Build()),
                 KissEncode(TelemetryFrame().Build("QL1ABC")), KissEncode(Telemetry(4))});
}

// Three records, not five: neither the stamp frame nor the other station's frame makes one.
// Arrival times come from the clock only for frames without a TNC stamp. Record 1 takes the first
// call, the other station's frame the second and record 3 the third; the stamped frame uses none.
void CheckStreamRecords(const Live& live, const std::string& where) {
    ASSERT_EQ(live.Store().RecordCount(), 3) << where;
    EXPECT_EQ(live.Store().At(1).Values[5], 1) << where;
    EXPECT_EQ(live.Store().At(1).Timestamp, "2025-12-13 02:15:00") << where;
    EXPECT_EQ(live.Store().At(2).Values[5], 0xC0) << where;
    EXPECT_EQ(live.Store().At(2).Timestamp, "2016-04-21 10:20:30") << where;
    EXPECT_EQ(live.Store().At(3).Values[5], 4) << where;
    // The other station's frame took the second arrival time.
    EXPECT_EQ(live.Store().At(3).Timestamp, "2025-12-13 02:15:02") << where;
    // The recorder sees four frames, the other station's included, but not the stamp frame itself.
    ASSERT_EQ(live.recorded.size(), 4u) << where;
    EXPECT_EQ(live.recorded[2].stamp, "2025-12-13 02:15:01") << where;
    EXPECT_EQ(live.recorded[1].frame, TelemetryFrame().Byte(11, 0xC0).Byte(12, 0xDB).Build()) << where;
}

TEST(LiveCaptureTest, TakesFramesWhateverPiecesTheyArriveIn) {
    const Bytes stream = Stream();
    // Every split from 0 to the full length, both ends included, so each FEND and escape boundary
    // is cut once, and at the ends one Feed is empty.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        Live live;
        live.capture->Feed(std::span(stream).first(split));
        live.capture->Feed(std::span(stream).subspan(split));
        CheckStreamRecords(live, "split at " + std::to_string(split));
    }
    Live bytewise;
    // One byte per Feed makes the decoder carry its state across the most calls.
    for (const std::uint8_t byte : stream) bytewise.capture->Feed(std::span(&byte, 1));
    CheckStreamRecords(bytewise, "byte by byte");
}

TEST(LiveCaptureTest, AFrameCutByALostConnectionIsCountedNeverDecoded) {
    const Bytes first = KissEncode(Telemetry(7));
    // From the first byte after the opening FEND to all but the closing one.
    for (std::size_t cut = 2; cut < first.size(); ++cut) {
        Live live;
        live.capture->Feed(std::span(first).first(cut));
        // The part frame must be counted in cutFrames and not joined to the bytes of the next
        // connection.
        live.capture->ConnectionLost();
        // The TNC sends the rest of nothing: the next connection starts anew.
        live.capture->Feed(KissEncode(Telemetry(8)));
        ASSERT_EQ(live.Store().RecordCount(), 1) << cut;
        EXPECT_EQ(live.Store().At(1).Values[5], 8) << cut;
        EXPECT_EQ(live.capture->Totals().cutFrames, 1) << cut;
    }
}

// A stamp of the TNC whose frame never came belongs to the lost connection:
// the first frame of the next one takes its own arrival time.
TEST(LiveCaptureTest, AStampOfALostConnectionIsNotTakenByTheNextFrame) {
    Live live;
    live.capture->Feed(KissEncode(synth::TimestampFrame("2016-04-21 10:20:30")));
    // The stamp left over from the lost connection is dropped here, so Telemetry(9) takes the
    // clock's first time, and the recorder gets that same stamp.
    live.capture->ConnectionLost();
    live.capture->Feed(KissEncode(Telemetry(9)));
    ASSERT_EQ(live.Store().RecordCount(), 1);
    EXPECT_EQ(live.Store().At(1).Timestamp, "2025-12-13 02:15:00");
    ASSERT_EQ(live.recorded.size(), 1u);
    EXPECT_EQ(live.recorded[0].stamp, "2025-12-13 02:15:00");
}

// Frames cut by lost connections are passed over like any other, in the
// totals and in the summary.
TEST(LiveCaptureTest, FramesCutByALostConnectionAreInThePassedOverTotal) {
    Live live;
    const Bytes frame = KissEncode(Telemetry(7));
    for (int connection = 0; connection < 2; ++connection) {
        // Half a frame followed by a lost connection, twice, makes two cut frames. The whole frame
        // fed after them decodes and adds nothing passed over.
        live.capture->Feed(std::span(frame).first(frame.size() / 2));
        live.capture->ConnectionLost();
    }
    live.capture->Feed(frame);
    EXPECT_EQ(live.capture->Totals().PassedOverFrames(), 2);
    EXPECT_EQ(live.capture->Report().PassedOverFrames(), 2);
    EXPECT_NE(live.capture->Report().SummaryText().find("2 frames cut off by a lost connection"), std::string::npos)
        << live.capture->Report().SummaryText();
}

TEST(LiveCaptureTest, TheRecordingReadsBackToTheSameRecordsAndStamps) {
    TempFolder folder;
    const std::string path = folder.File("pass.kss");
    // 22 bytes of an earlier pass are already in the file. The check at the end shows the recorder
    // appends after them instead of truncating.
    folder.Write("pass.kss", std::string("\xC0\x09" "2016-01-01 00:00:00\xC0", 22));  // an earlier pass stays
    Live live;
    CaptureRecorder recorder(path);
    live.capture->SetFrameRecorder([&](std::string_view stamp, std::span<const std::uint8_t> frame) {
        // An ASSERT inside the callback returns only from this lambda, but a failed Append still
        // fails the test.
        ASSERT_TRUE(recorder.Append(stamp, frame)) << recorder.Failure().Text();
    });
    live.capture->Feed(Stream());
    recorder.Close();
    // The same four frames the recorder callback sees in CheckStreamRecords; the stamp frame is
    // not among them.
    EXPECT_EQ(recorder.FramesRecorded(), 4);
    // Every record must come back with the stamp it had live, which holds only if each stamp given
    // to Append reaches the file in a form the kiss reader reads back.
    const auto readBack = test::LoadFiles({path}, "kiss");
    ASSERT_EQ(readBack.Store().RecordCount(), live.Store().RecordCount());
    for (std::int32_t record = 1; record <= live.Store().RecordCount(); ++record) {
        EXPECT_EQ(readBack.Store().At(record).Timestamp, live.Store().At(record).Timestamp);
        EXPECT_EQ(readBack.Store().At(record).Values, live.Store().At(record).Values);
    }
    EXPECT_EQ(test::ReadFileBytes(path).substr(0, 22), std::string("\xC0\x09" "2016-01-01 00:00:00\xC0", 22));
}

TEST(LiveCaptureTest, StreamedRecordsKnowNoStoreLimit) {
    Live live;
    std::int64_t streamed = 0;
    // With a stream target set, records go to the callback instead of the store. So kCapacity + 5
    // of them neither fill the store nor count as storeFullFrames.
    live.capture->StreamRecordsTo([&](const TelemetryRecord& record) {
        ++streamed;
        EXPECT_EQ(record.Values[5], 3);
    });
    Bytes burst;
    for (int i = 0; i < RecordStore::kCapacity + 5; ++i) synth::AppendKiss(burst, Telemetry(3));
    live.capture->Feed(burst);
    EXPECT_EQ(streamed, RecordStore::kCapacity + 5);
    EXPECT_EQ(live.Store().RecordCount(), 0);
    EXPECT_EQ(live.capture->Totals().storeFullFrames, 0);
}

}  // namespace
}  // namespace pelorin
