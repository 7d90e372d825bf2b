/*
 * Helpers for archive tests run against each available backend, recording gtest failures instead
 * of returning errors. ArchiveBackends lists SQLite and, when PELORIN_TEST_POSTGRES is set and
 * non-empty, PostgreSQL; OpenFreshArchive makes a new archive of a named backend, optionally with
 * fixed frame keys applied right after opening. A fresh PostgreSQL archive first drops and
 * recreates the server's public schema. The remaining helpers build a synthetic telemetry frame,
 * add frames checking success, and read records in a time range.
 */
#include "archive/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include <libpq-fe.h>

#include "archive/FrameValues.h"
#include "archive/PostgresArchive.h"
#include "archive/SqliteArchive.h"
#include "synth/CaptureSynth.h"

namespace pelorin::test {

// SQLite is always listed; an empty PELORIN_TEST_POSTGRES counts as unset.
std::vector<std::string> ArchiveBackends() {
    std::vector<std::string> backends{"sqlite"};
    const char* server = std::getenv("PELORIN_TEST_POSTGRES");
    if (server != nullptr && *server != '\0') backends.emplace_back("postgresql");
    return backends;
}

namespace {

// A new SQLite file in the folder, or the test server's database emptied.
template <typename Prepare>
std::unique_ptr<MissionArchive> OpenFresh(const std::string& backend, const TempFolder& folder, Prepare prepare) {
    // The shared atomic counter gives each SQLite archive its own file, archive-1.sqlite,
    // archive-2.sqlite and so on, even when calls share one folder.
    static std::atomic<int> made{0};
    const int number = ++made;
    ArchiveResult result;
    std::unique_ptr<MissionArchive> archive;
    if (backend == "sqlite") {
        auto sqlite = SqliteArchive::Open(folder.File("archive-" + std::to_string(number) + ".sqlite"), result);
        // prepare runs only after a successful open and before the archive is returned.
        if (sqlite != nullptr) prepare(*sqlite);
        archive = std::move(sqlite);
    } else if (backend == "postgresql") {
        // One database a test: the server's tables are emptied first.
        const std::string server = std::getenv("PELORIN_TEST_POSTGRES");
        PGconn* connection = PQconnectdb(server.c_str());
        // Results are cleared unchecked.
        for (const char* sql : {"DROP SCHEMA public CASCADE", "CREATE SCHEMA public"}) PQclear(PQexec(connection, sql));
        PQfinish(connection);
        auto postgres = PostgresArchive::Open(server, result);
        if (postgres != nullptr) prepare(*postgres);
        archive = std::move(postgres);
    }
    EXPECT_TRUE(result.Ok()) << result.error;
    return archive;
}

}  // namespace

std::unique_ptr<MissionArchive> OpenFreshArchive(const std::string& backend, const TempFolder& folder) {
    return OpenFresh(backend, folder, [](auto&) {});
}

std::unique_ptr<MissionArchive> OpenFreshArchive(const std::string& backend, const TempFolder& folder,
                                                 FixedFrameKeys keys) {
    // keys is captured by value, so the lambda does not depend on the caller's copy.
    return OpenFresh(backend, folder, [keys](auto& archive) { archive.UseFixedFrameKeys(keys.key0, keys.key1); });
}

// Fields follow from serial: for serial 3 the frame gets 3 at offset 0, 21 at offset 4 and 3 at
// byte 20.
ArchiveFrame TelemetryArchiveFrame(std::uint32_t serial, std::int64_t timeMs, const std::string& station) {
    synth::TelemetryFrame telemetry;
    telemetry.U32(0, serial).U16(4, static_cast<std::uint16_t>(serial * 7)).Byte(20, static_cast<std::uint8_t>(serial));
    const synth::Bytes built = telemetry.Build();
    ArchiveFrame frame;
    // The built buffer's first byte is dropped; the archive frame holds the rest.
    frame.bytes.assign(built.begin() + 1, built.end());
    frame.telemetry = true;
    frame.decoded = true;
    frame.values = DecodeFrameValues(frame.bytes);
    frame.receptions.push_back({timeMs, station, ReceptionOrigin::CaptureFile, "test.kss"});
    return frame;
}

AddCounts AddFramesOk(MissionArchive& archive, const std::vector<ArchiveFrame>& frames) {
    AddCounts counts;
    const ArchiveResult added = archive.Add(frames, counts);
    EXPECT_TRUE(added.Ok()) << added.error;
    return counts;
}

void ExpectAddCounts(const AddCounts& counts, std::int64_t newFrames, std::int64_t known, std::int64_t receptions,
                     std::int64_t records) {
    EXPECT_EQ(counts.newFrames, newFrames);
    EXPECT_EQ(counts.knownFrames, known);
    EXPECT_EQ(counts.newReceptions, receptions);
    EXPECT_EQ(counts.newRecords, records);
}

std::vector<ArchivedRecord> RecordsOf(MissionArchive& archive, TimeRange range) {
    std::vector<ArchivedRecord> records;
    // Returning true keeps the read going, so every record in range is collected.
    const ArchiveResult read = archive.ReadRecords(range, [&](const ArchivedRecord& record) {
        records.push_back(record);
        return true;
    });
    EXPECT_TRUE(read.Ok()) << read.error;
    return records;
}

}  // namespace pelorin::test
