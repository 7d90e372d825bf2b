// pelorin-decode --archive-forget, and a station's wrong clock, with real
// captures, files and processes.
#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "synth/CaptureSynth.h"
#include "telemetry/UtcTime.h"

namespace pelorin::test {
namespace {

// Seconds, not milliseconds: WriteCapture turns them into microsecond stamps through
// kMicrosecondsPerSecond.
constexpr std::int64_t kGoodSeconds = 1776767400;  // 2026-04-21 10:30:00 UTC
constexpr std::int64_t kBadSeconds = 946684800;    // 2000-01-01 00:00:00 UTC

class ArchiveForgetToolTest : public ::testing::Test {
protected:
    ToolRun Decode(const std::string& archive, const std::string& arguments) {
        // Runs the built decoder through the shell with PELORIN_ARCHIVE unset, the C locale and
        // HOME inside the temp folder, so the user's environment and home don't reach the run;
        // stderr goes through stderr.txt in the same folder.
        return RunShell("env -u PELORIN_ARCHIVE LC_ALL=C HOME=" + ShellQuoted(folder_.File("home")) + " " +
                            ShellQuoted(PELORIN_DECODE_BINARY) + " --archive " + ShellQuoted(folder_.File(archive)) +
                            " " + arguments,
                        folder_.File("stderr.txt"));
    }
    // Telemetry frames `first`.. `first + count - 1`, each stamped 10 s
    // after the one before from `startSeconds`.
    std::string WriteCapture(const std::string& name, std::uint32_t first, std::uint32_t count,
                             std::int64_t startSeconds) const {
        synth::Bytes capture;
        for (std::uint32_t serial = first; serial < first + count; ++serial) {
            // Frame stamps step by 10 s from the first serial: with first 100, serial 103 is
            // stamped startSeconds + 30.
            const std::int64_t seconds = startSeconds + 10 * static_cast<std::int64_t>(serial - first);
            // A timestamp frame goes before each telemetry frame, so the frame after it is
            // received at that time.
            synth::AppendKiss(capture, synth::TimestampFrame(StampOfMicroseconds(seconds * kMicrosecondsPerSecond)));
            synth::TelemetryFrame frame;
            // The frame holds only its serial, at offset 0 and again as a low byte at offset 30,
            // so the same serial gives the same bytes in every capture; that is how bad.kss
            // repeats good.kss's frames.
            frame.U32(0, serial).Byte(30, static_cast<std::uint8_t>(serial));
            synth::AppendKiss(capture, frame.Build());
        }
        return folder_.Write(name, capture);
    }
    void Add(const std::string& archive, const std::string& station, const std::string& capture) {
        const ToolRun added = Decode(archive, "--archive-add --station " + station + " " + ShellQuoted(capture));
        // ASSERT in a void helper returns from Add only; the test goes on after a failed add.
        ASSERT_EQ(added.status, 0) << added.err;
    }
    // What a station keeper looks at: the passes, and the records as CSV.
    std::string Looks(const std::string& archive) {
        const ToolRun passes = Decode(archive, "--passes");
        const ToolRun records = Decode(archive, "--from-archive --csv -");
        // Both outputs are joined into one string, so two archives compare with a single
        // EXPECT_EQ.
        return passes.out + records.out;
    }

    TempFolder folder_;
};

TEST_F(ArchiveForgetToolTest, ABadClockMovesNoPassAndForgettingItGivesTheArchiveThatNeverSawIt) {
    const std::string good = WriteCapture("good.kss", 0, 30, kGoodSeconds);
    // The same frames stamped in 2000, and two more nobody else received.
    const std::string bad = WriteCapture("bad.kss", 0, 32, kBadSeconds);
    // The same station's pass a day later, its clock set right.
    const std::string fixed = WriteCapture("fixed.kss", 100, 5, kGoodSeconds + 86400);
    // never.sqlite gets the same adds as mission.sqlite except the bad-clock capture, and is the
    // archive the forget must give back.
    Add("never.sqlite", "QG1OOD", good);
    Add("never.sqlite", "QB4DCLK", fixed);
    Add("mission.sqlite", "QG1OOD", good);
    Add("mission.sqlite", "QB4DCLK", bad);
    Add("mission.sqlite", "QB4DCLK", fixed);

    const std::string pass = "--from 2026-04-21T10:00:00Z --to 2026-04-21T11:00:00Z";
    const ToolRun passRecords = Decode("mission.sqlite", "--from-archive --csv - " + pass);
    // The pass window reads the same with or without the 2000 stamps: the bad clock moved no
    // record out of the pass.
    EXPECT_EQ(passRecords.out, Decode("never.sqlite", "--from-archive --csv - " + pass).out);
    const ToolRun passes = Decode("mission.sqlite", "--passes --json --to 2026-04-21T23:00:00Z");
    EXPECT_NE(passes.out.find("\"start\":\"2026-04-21T10:30:00Z\""), std::string::npos) << passes.out;

    struct Case {
        const char* arguments;
        int status;
        std::string out;
        std::string err;
    };
    const std::string name = "SQLite archive " + folder_.File("mission.sqlite");
    // An unknown station exits 1 with a message on stderr; forgetting 2000-01-01 takes all 32 of
    // QB4DCLK's receptions there and removes the 2 frames only it heard; the same forget again
    // finds nothing.
    const Case cases[] = {
        {"--archive-forget QZ9NONE", 1, "",
         "pelorin-decode: " + folder_.File("mission.sqlite") + ": no reception of station QZ9NONE; nothing was changed\n"},
        {"--archive-forget QB4DCLK --from 2000-01-01 --to 2000-01-02", 0,
         name + ": forgot 32 receptions of QB4DCLK; removed 2 frames and 2 records; moved the time of 0 records\n", ""},
        {"--archive-forget QB4DCLK --from 2000-01-01 --to 2000-01-02", 0,
         name + ": forgot 0 receptions of QB4DCLK; removed 0 frames and 0 records; moved the time of 0 records\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string before = Looks("mission.sqlite");
        const ToolRun forgot = Decode("mission.sqlite", c.arguments);
        EXPECT_EQ(forgot.status, c.status);
        EXPECT_EQ(forgot.out, c.out);
        EXPECT_EQ(forgot.err, c.err);
        if (c.status != 0) {
            // A failed forget leaves what a station keeper sees unchanged.
            EXPECT_EQ(Looks("mission.sqlite"), before);
        }
    }
    EXPECT_EQ(Looks("mission.sqlite"), Looks("never.sqlite"));
}

TEST_F(ArchiveForgetToolTest, ForgetIsRefusedWithOtherWorkAndWithoutAStation) {
    const std::string capture = WriteCapture("good.kss", 0, 3, kGoodSeconds);
    const struct {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"--archive-forget QG1OOD --passes", "give one of"},
        {"--archive-forget QG1OOD --csv -", "--archive-forget writes no output"},
        {"--archive-forget ''", "--archive-forget needs a station's name"},
        {"--archive-forget QG1OOD " + ShellQuoted(capture), "the archive's commands read no capture file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Decode("refused.sqlite", c.arguments);
        // Each refused combination exits 2, and the error is matched as a substring so the rest of
        // the wording may differ.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace pelorin::test
