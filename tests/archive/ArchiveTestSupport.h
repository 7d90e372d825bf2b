#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/MissionArchive.h"
#include "support/TempFolder.h"

namespace pelorin::test {

// The back ends the shared suite runs over: "sqlite" always, "postgresql"
// where PELORIN_TEST_POSTGRES names a server made for the tests.
std::vector<std::string> ArchiveBackends();

// A new, empty archive of the back end; files go into `folder`. Each call
// gives another archive.
std::unique_ptr<MissionArchive> OpenFreshArchive(const std::string& backend, const TempFolder& folder);

// The same, hashing frames with fixed keys instead of its own random ones,
// so that frames known to share a hash key can be added.
struct FixedFrameKeys {
    std::uint64_t key0 = 0;
    std::uint64_t key1 = 0;
};
std::unique_ptr<MissionArchive> OpenFreshArchive(const std::string& backend, const TempFolder& folder,
                                                 FixedFrameKeys keys);

// A telemetry frame (its bytes from the addresses on) whose OBC time field
// holds `serial`, so that each serial gives other bytes and values.
ArchiveFrame TelemetryArchiveFrame(std::uint32_t serial, std::int64_t timeMs, const std::string& station);

// Adds the frames in one add, expecting it to work; what it came to.
AddCounts AddFramesOk(MissionArchive& archive, const std::vector<ArchiveFrame>& frames);
void ExpectAddCounts(const AddCounts& counts, std::int64_t newFrames, std::int64_t known, std::int64_t receptions,
                     std::int64_t records);

// Every record of the range, in ascending time, expecting the read to work.
std::vector<ArchivedRecord> RecordsOf(MissionArchive& archive, TimeRange range = {});

}  // namespace pelorin::test
