#pragma once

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

// A telemetry frame (its bytes from the addresses on) whose OBC time field
// holds `serial`, so that each serial gives other bytes and values.
ArchiveFrame TelemetryArchiveFrame(std::uint32_t serial, std::int64_t timeMs, const std::string& station);

}  // namespace pelorin::test
