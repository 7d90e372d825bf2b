// Names on their way into the archive, over every back end: stations,
// observers and files whose names are any bytes, and the observers of a
// frame that several stations uploaded.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "archive/AddFilesToArchive.h"
#include "archive/ArchiveSync.h"
#include "archive/ArchiveTestSupport.h"
#include "capture/CaptureLoad.h"
#include "synth/CaptureSynth.h"
#include "telemetry/TelemetryWorkspace.h"
#include "telemetry/TextHelpers.h"

namespace pelorin::test {
namespace {

constexpr std::int64_t kStart = 1776767400000;  // 2026-04-21 10:30:00 UTC
constexpr std::int64_t kSecond = 1000;

synth::Bytes Telemetry(std::uint8_t marker) { return synth::TelemetryFrame().Byte(11, marker).Build(); }

// The frame after its command byte in hex.
std::string Hex(const synth::Bytes& frame) {
    std::string hex;
    for (std::size_t i = 1; i < frame.size(); ++i) hex += HexByte(frame[i]);
    return hex;
}

std::string JsonObject(const std::string& time, const std::string& frame, const std::string& jsonObserver) {
    return R"({"timestamp": ")" + time + R"(", "frame": ")" + frame + R"(", "observer": ")" + jsonObserver + "\"}";
}

using StoredReception = std::tuple<std::int64_t, std::string, ReceptionOrigin, std::string>;

// Every reception of every frame, as the archive gives them back.
std::vector<std::vector<StoredReception>> StoredReceptions(MissionArchive& archive) {
    std::vector<std::vector<StoredReception>> frames;
    const ArchiveResult read = archive.ReadFrames({}, [&](const ArchiveFrame& frame) {
        auto& receptions = frames.emplace_back();
        for (const ArchiveReception& r : frame.receptions) {
            receptions.emplace_back(r.timeMs, r.station, r.origin, r.originName);
        }
        return true;
    });
    EXPECT_TRUE(read.Ok()) << read.error;
    return frames;
}

class ArchiveNames : public ::testing::TestWithParam<std::string> {
protected:
    std::unique_ptr<MissionArchive> Fresh() { return OpenFreshArchive(GetParam(), folder_); }
    TempFolder folder_;
};

// A station, a capture and an observer whose names are no valid text: a
// station's SQLite file takes them, and a sync to the team's archive
// carries them; both hold the same valid text, and the user's file keeps
// its name where the user sees it.
TEST_P(ArchiveNames, NamesThatAreNoValidTextAreStoredAlikeOnBothSidesOfASync) {
    auto station = OpenFreshArchive("sqlite", folder_);
    auto team = Fresh();
    ASSERT_NE(station, nullptr);
    ASSERT_NE(team, nullptr);
    synth::Bytes capture;
    synth::AppendKiss(capture, synth::TimestampFrame("2026-04-21 10:30:00"));
    synth::AppendKiss(capture, Telemetry(1));
    const std::string capturePath = folder_.Write("pass-K\xf6ln.kss", capture);
    const std::string exportPath =
        folder_.Write("observers.json", "[" + JsonObject("2026-04-21T10:31:00Z", Hex(Telemetry(2)), "nul\\u0000byte") + "]");
    ArchiveCollector::Options options;
    options.station = "Jos\xe9";
    const FilesAdded added = AddFilesToArchive(*station, {capturePath, exportPath}, nullptr, options);
    ASSERT_TRUE(added.added.Ok()) << added.added.error;
    EXPECT_EQ(added.counts.newReceptions, 2);
    ASSERT_EQ(added.report.Files().size(), 2u);
    EXPECT_EQ(added.report.Files()[0].path, capturePath);

    AddCounts synced;
    SyncRestart restart = SyncRestart::None;
    const ArchiveResult sync = CopyNewFrames(*station, *team, *station, {"team-id", "to", "team"}, synced, restart, 10);
    ASSERT_TRUE(sync.Ok()) << sync.error;
    EXPECT_EQ(synced.newReceptions, 2);

    const std::vector<std::vector<StoredReception>> expected{
        {{kStart, "Jos\xEF\xBF\xBD", ReceptionOrigin::CaptureFile, "pass-K\xEF\xBF\xBDln.kss"}},
        {{kStart + 60 * kSecond, "nul\xEF\xBF\xBD" "byte", ReceptionOrigin::NetworkExport, "observers.json"}},
    };
    EXPECT_EQ(StoredReceptions(*station), expected);
    EXPECT_EQ(StoredReceptions(*team), expected);

    // A frame of an archive written before names were kept so is taken
    // too, and stored as the others.
    ArchiveFrame old = TelemetryArchiveFrame(3, kStart + 120 * kSecond, std::string("Jos\xe9\0", 5));
    old.receptions[0].originName = "pass-K\xf6ln.kss";
    AddCounts counts;
    const ArchiveResult add = team->Add(std::span(&old, 1), counts);
    ASSERT_TRUE(add.Ok()) << add.error;
    EXPECT_EQ(StoredReceptions(*team).at(2),
              (std::vector<StoredReception>{{kStart + 120 * kSecond, "Jos\xEF\xBF\xBD\xEF\xBF\xBD",
                                              ReceptionOrigin::CaptureFile, "pass-K\xEF\xBF\xBDln.kss"}}));
}

// A frame that two observers uploaded, one of them twice, in one export or
// in two.
struct ObserversCase {
    std::string name;
    // File names and contents.
    std::vector<std::pair<std::string, std::string>> files;
    // The origin names of the early observer's and the late one's reception.
    std::string earlyFile;
    std::string lateFile;
};

void PrintTo(const ObserversCase& c, std::ostream* out) { *out << c.name; }

const std::string kHostile = "x'); DROP TABLE frames;-- \"Q\"";
const std::string kHostileJson = "x'); DROP TABLE frames;-- \\\"Q\\\"";
const std::string kTwoCallSigns = "QA1XYZ; N0CALL";

std::vector<ObserversCase> ObserversCases() {
    const std::string one = Hex(Telemetry(1));
    const std::string csv = "2026-04-21 10:30:05|" + one + "||" + kHostile + "\n2026-04-21 10:30:02|" + one + "||" +
                            kTwoCallSigns + "\n2026-04-21 10:30:09|" + one + "||" + kHostile + "\n";
    const std::string json = "[" + JsonObject("2026-04-21T10:30:05Z", one, kHostileJson) + ",\n" +
                             JsonObject("2026-04-21T10:30:02Z", one, kTwoCallSigns) + ",\n" +
                             JsonObject("2026-04-21T10:30:09Z", one, kHostileJson) + "]";
    return {
        {"Csv", {{"frames.csv", csv}}, "frames.csv", "frames.csv"},
        {"Json", {{"frames.json", json}}, "frames.json", "frames.json"},
        {"CsvThenJson",
         {{"late.csv", "2026-04-21 10:30:05|" + one + "||" + kHostile + "\n"},
          {"early.json", "[" + JsonObject("2026-04-21T10:30:02Z", one, kTwoCallSigns) + "]"}},
         "early.json", "late.csv"},
    };
}

class MergedObservers : public ::testing::TestWithParam<std::tuple<std::string, ObserversCase>> {};

// Each observer stays one station, whatever its name holds, with its own
// earliest time and the export it came in; the record names them both.
TEST_P(MergedObservers, EachObserverIsOneStationWithItsOwnTime) {
    const auto& [backend, c] = GetParam();
    TempFolder folder;
    auto archive = OpenFreshArchive(backend, folder);
    ASSERT_NE(archive, nullptr);
    std::vector<std::string> paths;
    for (const auto& [name, text] : c.files) paths.push_back(folder.Write(name, text));
    ArchiveCollector::Options options;
    options.station = "N0CALL-1";
    const FilesAdded added = AddFilesToArchive(*archive, paths, nullptr, options);
    ASSERT_TRUE(added.added.Ok()) << added.added.error;

    EXPECT_EQ(StoredReceptions(*archive),
              (std::vector<std::vector<StoredReception>>{
                  {{kStart + 2 * kSecond, kTwoCallSigns, ReceptionOrigin::NetworkExport, c.earlyFile},
                   {kStart + 5 * kSecond, kHostile, ReceptionOrigin::NetworkExport, c.lateFile}}}));
    std::vector<ArchivedRecord> records;
    ASSERT_TRUE(archive->ReadRecords({}, [&](const ArchivedRecord& record) {
        records.push_back(record);
        return true;
    }).Ok());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].timeMs, kStart + 2 * kSecond);
    EXPECT_EQ(records[0].stationCount, 2);

    // A load of the same files names both in one text, for a table's cell.
    TelemetryWorkspace workspace;
    CaptureLoad load(workspace, "");
    load.ReadFiles(paths, nullptr);
    ASSERT_EQ(workspace.Store.RecordCount(), 1);
    EXPECT_EQ(workspace.Store.At(1).Source, kTwoCallSigns + "; " + kHostile);
    EXPECT_EQ(workspace.Store.At(1).Stations, 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveNames, ::testing::ValuesIn(ArchiveBackends()),
                         [](const auto& testInfo) { return testInfo.param; });
INSTANTIATE_TEST_SUITE_P(Backends, MergedObservers,
                         ::testing::Combine(::testing::ValuesIn(ArchiveBackends()), ::testing::ValuesIn(ObserversCases())),
                         [](const auto& testInfo) {
                             return std::get<1>(testInfo.param).name + "_" + std::get<0>(testInfo.param);
                         });

}  // namespace
}  // namespace pelorin::test
