#include "archive/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include <libpq-fe.h>

#include "archive/FrameValues.h"
#include "archive/OpenArchive.h"
#include "synth/CaptureSynth.h"

namespace pelorin::test {

std::vector<std::string> ArchiveBackends() {
    std::vector<std::string> backends{"sqlite"};
    const char* server = std::getenv("PELORIN_TEST_POSTGRES");
    if (server != nullptr && *server != '\0') backends.emplace_back("postgresql");
    return backends;
}

std::unique_ptr<MissionArchive> OpenFreshArchive(const std::string& backend, const TempFolder& folder) {
    static std::atomic<int> made{0};
    const int number = ++made;
    ArchiveResult result;
    std::unique_ptr<MissionArchive> archive;
    if (backend == "sqlite") {
        archive = OpenMissionArchive(folder.File("archive-" + std::to_string(number) + ".sqlite"), result);
    } else if (backend == "postgresql") {
        // One database a test: the server's tables are emptied first.
        const std::string server = std::getenv("PELORIN_TEST_POSTGRES");
        PGconn* connection = PQconnectdb(server.c_str());
        for (const char* sql : {"DROP SCHEMA public CASCADE", "CREATE SCHEMA public"}) PQclear(PQexec(connection, sql));
        PQfinish(connection);
        archive = OpenMissionArchive(server, result);
    }
    EXPECT_TRUE(result.Ok()) << result.error;
    return archive;
}

ArchiveFrame TelemetryArchiveFrame(std::uint32_t serial, std::int64_t timeMs, const std::string& station) {
    synth::TelemetryFrame telemetry;
    telemetry.U32(0, serial).U16(4, static_cast<std::uint16_t>(serial * 7)).Byte(20, static_cast<std::uint8_t>(serial));
    const synth::Bytes built = telemetry.Build();
    ArchiveFrame frame;
    frame.bytes.assign(built.begin() + 1, built.end());
    frame.telemetry = true;
    frame.decoded = true;
    frame.values = DecodeFrameValues(frame.bytes);
    frame.receptions.push_back({timeMs, station, ReceptionOrigin::CaptureFile, "test.kss"});
    return frame;
}

}  // namespace pelorin::test
