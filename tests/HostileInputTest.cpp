/*
 * Feeds the loaders hostile input in the kiss, server-log and hex-lines formats. The inputs are
 * hundreds of MiB of foreign frames, a frame never closed, a 50 MiB telemetry frame, noise with no
 * FEND, runs of FEND or FESC only, overlong and garbled log lines, vanished files, and frames
 * built to collide under an unkeyed hash. Memory cases compare peak resident size before and after
 * one load and expect growth under 16 MiB; since the peak covers the whole process, they run only
 * in a process of their own, and under AddressSanitizer they run without measuring. The other
 * cases check the counts and texts the load report gives.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <fstream>
#include <sys/resource.h>
#include <unordered_set>

#include "capture/FrameHash.h"
#include "support/LoadFixture.h"
#include "support/OwnProcess.h"
#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

using synth::Bytes;
using test::LoadFiles;
using test::TempFolder;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;  // the sanitizer keeps freed memory in quarantine
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

// The peak resident memory of this process so far, in MiB: a test's own
// growth only where it runs alone (test::RunsInOwnProcess).
long PeakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in KiB on Linux, so dividing by 1024 gives whole MiB.
    return usage.ru_maxrss / 1024;
}

// Writes `repeat` copies of the block to a file, without holding them all.
std::string WriteRepeated(const TempFolder& folder, const std::string& name, const Bytes& block, std::size_t repeat,
                          const Bytes& prefix = {}) {
    const std::string path = folder.File(name);
    // The prefix is written once, then the block repeat times, so only one block is ever held in
    // memory.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
    for (std::size_t i = 0; i < repeat; ++i) {
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
    return path;
}

// About 1 MiB of other stations' frames, with escapes in them.
Bytes ForeignTrafficBlock(std::size_t* frames) {
    // The fixed seed gives the same block on every run, so the frame counts are reproducible.
    synth::Random random(5);
    Bytes block;
    *frames = 0;
    // Frames are added until the block reaches 1 MiB less 400 bytes, so it ends near 1 MiB.
    while (block.size() < (1u << 20) - 400) {
        Bytes payload(static_cast<std::size_t>(random.Between(20, 300)));
        for (auto& byte : payload) byte = static_cast<std::uint8_t>(random.Next());
        synth::AppendKiss(block, synth::DataFrame("APRS", "QL1ABC", payload));
        // The count per block lets a test expect framesPerBlock × copies in total.
        ++*frames;
    }
    return block;
}

// About 200 MiB of frames from another station are all counted and attributed to their call sign,
// yet none becomes a record.
TEST(HostileInputTest, TwoHundredMegabytesOfForeignTrafficKeepMemoryFlat) {
    // It returns only when memory can be measured and the case shares its process; under the
    // sanitizer it runs without the memory check.
    if (kMemoryIsMeasurable && !test::RunsInOwnProcess()) return;
    TempFolder folder;
    std::size_t framesPerBlock = 0;
    const Bytes block = ForeignTrafficBlock(&framesPerBlock);
    const std::string path = WriteRepeated(folder, "foreign.kss", block, 200);
    const long before = PeakMemoryMiB();
    const auto result = LoadFiles({path}, "kiss");
    // Growth is the rise in the process's peak resident size across this one load.
    const long growth = PeakMemoryMiB() - before;
    EXPECT_EQ(result.File().frames, static_cast<std::int64_t>(framesPerBlock * 200));
    EXPECT_EQ(result.Store().RecordCount(), 0);
    EXPECT_EQ(result.report.CallSigns().at("QL1ABC"), static_cast<std::int64_t>(framesPerBlock * 200));
    EXPECT_TRUE(result.File().readFailure.Ok());
    if (kMemoryIsMeasurable) {
        EXPECT_LT(growth, 16) << "peak memory grew by " << growth << " MiB";
    }
}

// A FEND and a header followed by 50 MiB with no closing FEND counts as one frame, gives no
// record, and must not be held whole.
TEST(HostileInputTest, OneLongFrameWithoutClosingFendIsCountedNotHeld) {
    if (kMemoryIsMeasurable && !test::RunsInOwnProcess()) return;
    TempFolder folder;
    const Bytes header = synth::DataFrame("APRS", "QL1ABC", Bytes{});
    const Bytes block(1u << 20, 0x41);
    // The prefix opens a frame with 0xC0 and its header; the 50 blocks of 0x41 follow without a
    // closing FEND.
    const std::string path = WriteRepeated(folder, "open.kss", block, 50, test::Join({{0xC0}, header}));
    const long before = PeakMemoryMiB();
    const auto result = LoadFiles({path}, "kiss");
    const long growth = PeakMemoryMiB() - before;
    EXPECT_EQ(result.File().frames, 1);
    EXPECT_EQ(result.Store().RecordCount(), 0);
    if (kMemoryIsMeasurable) {
        EXPECT_LT(growth, 16) << "peak memory grew by " << growth << " MiB";
    }
}

TEST(HostileInputTest, AFiftyMegabyteTelemetryFrameIsDecodedLoggedCutAndNotHeld) {
    if (kMemoryIsMeasurable && !test::RunsInOwnProcess()) return;
    TempFolder folder;
    // The byte set on the builder is the value expected later in Values[5] of record 1.
    const Bytes start = synth::TelemetryFrame().Byte(11, 7).Build();
    const Bytes block(1u << 20, 0x41);
    const std::string path = WriteRepeated(folder, "huge.kss", block, 50, test::Join({{0xC0}, start}));
    const std::string log = folder.File("packet.txt");
    const long before = PeakMemoryMiB();
    const auto result = LoadFiles({path}, "kiss", log);
    const long growth = PeakMemoryMiB() - before;
    ASSERT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Values[5], 7);
    // The full frame is the start bytes plus 50 × 1048576 bytes.
    const std::size_t frameLength = start.size() + 50 * block.size();
    // The dump shows the first 512 bytes at three characters each, plus one line that gives the
    // full length.
    EXPECT_EQ(result.Shared().DumpText.size(),
              512 * 3 + ("[frame of " + std::to_string(frameLength) + " bytes, first 512 shown]\r\n").size());
    const std::string logged = test::ReadFileBytes(log);
    // The log entry holds the frame only up to kMaxEntryFrameLength, one byte before and one after
    // it, and a note with the full length; the report counts one cut entry.
    EXPECT_EQ(logged.size(), 1 + PacketLog::kMaxEntryFrameLength + 1 +
                                 (" [frame of " + std::to_string(frameLength) + " bytes cut]\r\n").size());
    EXPECT_EQ(result.report.CutPacketLogEntries(), 1);
    if (kMemoryIsMeasurable) {
        EXPECT_LT(growth, 16) << "peak memory grew by " << growth << " MiB";
    }
}

// 3 MiB of random bytes with every 0xC0 turned into 0xC1, so no frame can start; all 3 << 20 =
// 3145728 bytes are reported as skipped.
TEST(HostileInputTest, BytesWithoutAnyFendArePassedOverAndTold) {
    TempFolder folder;
    Bytes noise(3u << 20);
    synth::Random random(9);
    for (auto& byte : noise) {
        byte = static_cast<std::uint8_t>(random.Next());
        if (byte == 0xC0) byte = 0xC1;
    }
    const auto result = LoadFiles({folder.Write("noise.kss", noise)}, "kiss");
    EXPECT_EQ(result.File().frames, 0);
    EXPECT_EQ(result.File().skippedBytes, noise.size());
    EXPECT_NE(result.report.StatusText().find("3145728 bytes outside frames"), std::string::npos);
}

TEST(HostileInputTest, OnlyFendOrOnlyFescBytes) {
    TempFolder folder;
    // 100001 FENDs in a row open no frame and skip nothing.
    const auto fends = LoadFiles({folder.Write("fend.kss", Bytes(100001, 0xC0))}, "kiss");
    // Back-to-back FENDs are fill: no frame, nothing passed over.
    EXPECT_EQ(fends.File().frames, 0);
    EXPECT_EQ(fends.File().skippedBytes, 0u);
    EXPECT_EQ(fends.Store().RecordCount(), 0);
    // FESC bytes with no FEND around them lie outside any frame, so all 100000 are skipped.
    const auto fescs = LoadFiles({folder.Write("fesc.kss", Bytes(100000, 0xDB))}, "kiss");
    EXPECT_EQ(fescs.File().frames, 0);
    EXPECT_EQ(fescs.File().skippedBytes, 100000u);
    const auto escapedOnly = LoadFiles({folder.Write("fesc-frame.kss", test::Join({{0xC0}, Bytes(100000, 0xDB), {0xC0}}))},
                                       "kiss");
    // A FESC before a FESC escapes nothing: a frame of 100000 bytes 0xDB.
    EXPECT_EQ(escapedOnly.File().frames, 1);
    EXPECT_EQ(escapedOnly.report.CallSigns().at("nnnnnn"), 1);
}

// A line made too long by 50 MiB of '7' is counted as overlong, and its telemetry yields no
// record; the next normal line still decodes.
TEST(HostileInputTest, ServerLogLinesTooLongForAFrameArePassedOver) {
    TempFolder folder;
    Bytes frame = synth::TelemetryFrame().Byte(11, 42).Build("QQ0AB");
    // The hex line is built from the frame without its first byte.
    frame.erase(frame.begin());
    const std::string telemetryLine = "2016-04-21 10:20:30 " + synth::ServerLogHex(frame);
    const std::string path = folder.File("long.log");
    {
        std::ofstream file(path, std::ios::binary);
        file << telemetryLine;
        const std::string block(1u << 20, '7');
        for (int i = 0; i < 50; ++i) file << block;
        // No newline separates the first telemetry line from the 50 MiB fill, so together they
        // form a single overlong line.
        file << "\n" << telemetryLine << "\n";
    }
    const auto result = LoadFiles({path}, "server-log");
    ASSERT_EQ(result.Store().RecordCount(), 1);
    EXPECT_EQ(result.Store().At(1).Values[5], 42);
    EXPECT_EQ(result.File().overlongLines, 1);
    EXPECT_EQ(result.File().frames, 2);
    EXPECT_NE(result.report.StatusText().find("1 line too long for a frame"), std::string::npos);

    // A line that fits, but holds more pairs than the buffer: the dump shows those that fit.
    const std::string wide = telemetryLine + std::string(2000, '7') + "\n";
    const auto wideResult = LoadFiles({folder.Write("wide.log", wide)}, "server-log");
    ASSERT_EQ(wideResult.Store().RecordCount(), 1);
    // The first 2 + 511 × 3 characters of the dump must match the hex line, followed by a note
    // that gives the frame's length.
    EXPECT_EQ(wideResult.Shared().DumpText.substr(0, 2 + 511 * 3),
              wideResult.Shared().FrameHexLine.substr(0, 2 + 511 * 3));
    EXPECT_NE(wideResult.Shared().DumpText.find("[frame of "), std::string::npos);

    // After the line without a final LF is appended, the load still works and the record count
    // stays at one.
    std::ofstream(path, std::ios::binary | std::ios::app) << telemetryLine;  // a last line without LF
    EXPECT_EQ(LoadFiles({path}, "server-log").Store().RecordCount(), 1);
}

TEST(HostileInputTest, ServerLogWithNulAndNonHexCharacters) {
    TempFolder folder;
    Bytes frame = synth::TelemetryFrame().Build("QQ0AB");
    frame.erase(frame.begin());
    std::string hex = synth::ServerLogHex(frame);
    hex[40] = '\0';
    hex[41] = 'G';
    hex[60] = 'z';
    // The length 20 keeps the embedded NUL: 10 characters, the NUL, then 9 more.
    std::string text = std::string("2016-04-21\00010:20:30 ", 20) + hex + "\n";
    text += std::string(300, '\0') + "\n";
    text += "\xFF\xFE garbage \x01\x02 ZZZZ\n";
    text += "short\n\n\r\n";
    const auto result = LoadFiles({folder.Write("odd.log", text)}, "server-log");
    // The first line keeps its header and is long enough: it decodes, the bad pairs reading as 0.
    EXPECT_EQ(result.Store().RecordCount(), 1);
    // The text holds six lines and six frames are counted, yet only the first line becomes a
    // record, and nothing counts as a read failure.
    EXPECT_EQ(result.File().frames, 6);
    EXPECT_TRUE(result.File().readFailure.Ok());
}

// A deleted file gives ENOENT and a folder gives EISDIR, each on its own file entry; the summary
// gives the path with the system's error text.
TEST(HostileInputTest, FileThatVanishedBeforeReadingIsReported) {
    TempFolder folder;
    const std::string path = folder.Write("gone.kss", synth::KissEncode(synth::TelemetryFrame().Build()));
    std::filesystem::remove(path);
    const auto result = LoadFiles({path, folder.Path().string()}, "kiss");
    EXPECT_EQ(result.File(0).readFailure.code, ENOENT);
    EXPECT_EQ(result.File(1).readFailure.code, EISDIR);
    EXPECT_NE(result.report.SummaryText().find(path + ": could not be read: No such file or directory"),
              std::string::npos);
}

TEST(HostileInputTest, FramesCraftedToShareAnUnkeyedHashGetHashesOfTheirOwn) {
    const std::vector<Bytes> frames = synth::TelemetryFramesSharingAnUnkeyedHash(20000);
    // hash keeps one key for its lifetime, so equal bytes give equal values under it.
    const FrameHash hash;
    std::unordered_set<std::uint64_t> hashes;
    for (const Bytes& frame : frames) hashes.insert(hash(frame));
    // All 20000 crafted frames get distinct values under the keyed hash.
    EXPECT_EQ(hashes.size(), frames.size());
    // A copy of the same bytes hashes the same, so the value depends only on the bytes and the
    // key.
    EXPECT_EQ(hash(frames[0]), hash(Bytes(frames[0])));
    // Each holder of frames draws its own key: one hash tells nothing of another's.
    EXPECT_NE(FrameHash()(frames[0]), hash(frames[0]));
}

// Two exports holding the same crafted frames in opposite orders must merge by bytes into one
// record per frame.
TEST(HostileInputTest, CraftedFramesInTwoExportsStillMergeByTheirBytes) {
    TempFolder folder;
    std::string first;
    std::string second;
    for (const Bytes& frame : synth::TelemetryFramesSharingAnUnkeyedHash(3000)) {
        std::string hex;
        // Each line is the hex of a frame from its second byte on.
        for (std::size_t i = 1; i < frame.size(); ++i) hex += HexByte(frame[i]);
        first += hex + "\n";
        // Prepending builds b.txt in reverse order, so every one of its frames is a duplicate met
        // out of order.
        second = hex + "\n" + second;
    }
    const auto result = test::LoadFiles({folder.Write("a.txt", first), folder.Write("b.txt", second)}, "hex-lines");
    ASSERT_EQ(result.Store().RecordCount(), 3000);
    // Every frame of b.txt is counted as a duplicate.
    EXPECT_EQ(result.File(1).duplicateFrames, 3000);
    for (std::int32_t record = 1; record <= 3000; ++record) {
        // Records are numbered from 1, and Values[0] of record n must be n − 1, so the order of
        // a.txt is kept despite the reversed second file.
        ASSERT_EQ(result.Store().At(record).Values[0], record - 1) << record;
    }
}

}  // namespace
}  // namespace pelorin
