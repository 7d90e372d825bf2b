// The kind of each failure an SQLite archive can tell, compared as a kind:
// the words beside it are for the user and may change.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "archive/ArchiveChartLevel.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/OpenArchive.h"

namespace pelorin::test {
namespace {

constexpr std::int64_t kStart = 1776767400000;  // 2026-04-21 10:30:00 UTC

// Runs SQL on the file behind the archive's back; false where it failed.
bool Sql(const std::string& path, const std::string& sql) {
    sqlite3* database = nullptr;
    bool done = sqlite3_open(path.c_str(), &database) == SQLITE_OK &&
                sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return done;
}

// An archive at `path` holding a few records.
void MakeArchive(const std::string& path) {
    ArchiveResult opened;
    auto archive = OpenMissionArchive(path, opened);
    ASSERT_NE(archive, nullptr) << opened.error;
    AddFramesOk(*archive,
                {TelemetryArchiveFrame(1, kStart, "N0CALL"), TelemetryArchiveFrame(2, kStart + 1000, "N0CALL")});
}

// Opens the archive at `path` and does `use` with it: the first failure.
ArchiveResult Attempt(const std::string& path, const std::function<ArchiveResult(MissionArchive&)>& use) {
    ArchiveResult result;
    auto archive = OpenMissionArchive(path, result);
    if (archive == nullptr) return result;
    return use(*archive);
}

ArchiveResult AddOne(MissionArchive& archive) {
    AddCounts counts;
    return archive.Add(std::vector<ArchiveFrame>{TelemetryArchiveFrame(3, kStart + 2000, "QA1XYZ")}, counts);
}

ArchiveResult ReadTimes(MissionArchive& archive) {
    return archive.ScanRecordTimes({}, [](auto, auto) {});
}

TEST(ArchiveFaultKinds, EachFailureOfAnSqliteArchiveIsToldByItsKind) {
    TempFolder folder;
    struct Case {
        const char* name;
        // Makes the file at the path what the case needs.
        std::function<void(const std::string&)> make;
        std::function<ArchiveResult(MissionArchive&)> use;
        ArchiveFault fault;
    };
    const std::vector<Case> cases{
        {"notes.sqlite", [](const std::string& path) { std::ofstream(path) << "notes\n"; }, AddOne,
         ArchiveFault::NotAnArchive},
        {"invoices.sqlite",
         [](const std::string& path) { ASSERT_TRUE(Sql(path, "CREATE TABLE invoices (id INTEGER)")); }, AddOne,
         ArchiveFault::NotAnArchive},
        {"newer.sqlite",
         [](const std::string& path) {
             MakeArchive(path);
             ASSERT_TRUE(Sql(path, "UPDATE archive_schema SET version = version + 1"));
         },
         ReadTimes, ArchiveFault::NewerVersion},
        {"damaged.sqlite",
         [](const std::string& path) {
             MakeArchive(path);
             // Its records are in the last block's rows, or its blocks.
             ASSERT_TRUE(Sql(path, "UPDATE record_blocks SET times = x'0102'; UPDATE staged_records SET vals = x'0102'"));
         },
         ReadTimes, ArchiveFault::Damaged},
        {"read-only.sqlite",
         [](const std::string& path) {
             MakeArchive(path);
             ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
         },
         AddOne, ArchiveFault::ReadOnly},
        // Another program holds the archive for writing, and the add is told
        // to wait no longer.
        {"busy.sqlite", MakeArchive,
         [&folder](MissionArchive& archive) {
             sqlite3* other = nullptr;
             sqlite3_open(folder.File("busy.sqlite").c_str(), &other);
             sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
             archive.StopWaiting();
             ArchiveResult added = AddOne(archive);
             sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
             sqlite3_close(other);
             return added;
         },
         ArchiveFault::Busy},
        {"cancelled.sqlite", MakeArchive,
         [](MissionArchive& archive) {
             ArchiveChartLevel level;
             const ArchiveChartQuery query{{5}, {ArchiveChartRange::Kind::SinceLaunch, 0, 0}, std::nullopt, 1};
             return FetchArchiveChartLevel(archive, query, kStart, [] { return true; }, level);
         },
         ArchiveFault::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        c.make(path);
        const ArchiveResult result = Attempt(path, c.use);
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(result.fault, c.fault) << result.error;
    }
}

}  // namespace
}  // namespace pelorin::test
