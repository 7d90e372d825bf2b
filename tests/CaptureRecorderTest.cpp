/*
 * Tests CaptureRecorder, which appends stamped frames to a KISS recording, by comparing the file's
 * bytes with hand-built expected text and by reading the file back through the kiss reader. It
 * covers a write cut short by a file-size limit, the refusal to write through a symbolic link, the
 * recording file name, and the escaping of FEND and FESC bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "output/CaptureRecorder.h"
#include "support/FileSizeLimit.h"
#include "support/LoadFixture.h"

namespace pelorin {
namespace {

using test::Bytes;
using test::ReadFileBytes;
using test::TempFolder;

Bytes Telemetry(std::uint8_t marker) { return synth::TelemetryFrame().Byte(11, marker).Build(); }

std::string RecordedEntry(std::string_view stamp, const Bytes& frame) {
    // The stamp goes in a frame of its own, followed by the telemetry frame's bytes between FENDs;
    // this form holds only for frames with nothing to escape.
    return "\xC0\x09" + std::string(stamp) + "\xC0\xC0" + std::string(frame.begin(), frame.end()) + "\xC0";
}

// A full disk cuts the second frame: it is taken back, nothing is written
// after it, and the recording reads back to the first frame alone.
TEST(CaptureRecorderTest, AFrameCutByAFullDiskIsTakenBackAndEndsTheRecording) {
    TempFolder folder;
    const std::string path = folder.File("pass.kss");
    const Bytes frame = synth::TelemetryFrame().Byte(11, 1).Build();
    // The expected text leaves the frame unescaped, which holds only if the frame contains no FEND
    // or FESC byte.
    ASSERT_EQ(std::count(frame.begin(), frame.end(), 0xC0) + std::count(frame.begin(), frame.end(), 0xDB), 0);
    CaptureRecorder recorder(path);
    ASSERT_TRUE(recorder.Append("2026-12-13 02:15:00", frame));
    const std::string first = RecordedEntry("2026-12-13 02:15:00", frame);
    ASSERT_EQ(ReadFileBytes(path), first);
    {
        // The limit allows the first entry plus 40 bytes, so the second entry is cut partway; it
        // is lifted again at the end of the block.
        const test::FileSizeLimit limit(first.size() + 40);
        EXPECT_FALSE(recorder.Append("2026-12-13 02:15:01", frame));
    }
    EXPECT_EQ(recorder.Failure().code, EFBIG);
    // Once a write has failed, later appends fail too, even with the limit gone.
    EXPECT_FALSE(recorder.Append("2026-12-13 02:15:02", frame));
    recorder.Close();
    EXPECT_EQ(recorder.FramesRecorded(), 1);
    // The partly written second entry has been removed, so the file is byte for byte the first
    // entry.
    EXPECT_EQ(ReadFileBytes(path), first);
    const auto readBack = test::LoadFiles({path}, "kiss");
    EXPECT_EQ(readBack.Store().RecordCount(), 1);
    // The read-back finds no stray or cut frame.
    EXPECT_EQ(readBack.File().PassedOverFrames(), 0);
}

TEST(CaptureRecorderTest, RefusesALinkAndNamesRecordingsByTheirStart) {
    TempFolder folder;
    const std::string target = folder.Write("precious.kss", std::string("x"));
    std::filesystem::create_symlink(target, folder.File("link.kss"));
    CaptureRecorder recorder(folder.File("link.kss"));
    EXPECT_FALSE(recorder.Append("2026-12-13 02:15:00", Telemetry(1)));
    // The failure carries ELOOP, and the link's target keeps its single byte.
    EXPECT_EQ(recorder.Failure().code, ELOOP);
    EXPECT_EQ(test::ReadFileBytes(target), "x");
    // The start time in seconds is named by its UTC date, hour and minute.
    EXPECT_EQ(RecordingFileName(1765592100 + 365 * 86400), "pass-2026-12-13T0215Z.kss");
}

// FEND and FESC bytes of the frame and of the stamp are escaped, so the
// recording reads back to the same frame and stamp.
TEST(CaptureRecorderTest, FendAndFescBytesAreEscapedAndReadBackAsTheyWere) {
    TempFolder folder;
    const std::string path = folder.File("pass.kss");
    const Bytes frame = synth::TelemetryFrame().Byte(11, 0xC0).Byte(12, 0xDB).Build();
    std::string escapedFrame;
    for (const std::uint8_t byte : frame) {
        // FEND becomes FESC TFEND (DB DC) and FESC becomes FESC TFESC (DB DD); other bytes stay as
        // they are.
        escapedFrame += byte == 0xC0 ? std::string("\xDB\xDC") : byte == 0xDB ? std::string("\xDB\xDD") : std::string(1, static_cast<char>(byte));
    }
    CaptureRecorder recorder(path);
    ASSERT_TRUE(recorder.Append("2026-12-13 02:15:00", frame));
    // A stamp made only of FEND and FESC is escaped in the same way.
    ASSERT_TRUE(recorder.Append("\xC0\xDB", frame));
    recorder.Close();
    EXPECT_EQ(ReadFileBytes(path), "\xC0\x09" "2026-12-13 02:15:00" "\xC0\xC0" + escapedFrame + "\xC0" +
                                       "\xC0\x09\xDB\xDC\xDB\xDD\xC0\xC0" + escapedFrame + "\xC0");
    const auto readBack = test::LoadFiles({path}, "kiss");
    ASSERT_EQ(readBack.Store().RecordCount(), 2);
    EXPECT_EQ(readBack.Store().At(1).Timestamp, "2026-12-13 02:15:00");
    EXPECT_EQ(readBack.Store().At(1).Values[5], 0xC0);
    // Both records read back with marker 0xC0, so the escaped byte decodes as it was written.
    EXPECT_EQ(readBack.Store().At(2).Values[5], 0xC0);
}

}  // namespace
}  // namespace pelorin
