// What a live station writes to its archive: frames added one at a time,
// one commit each, as --listen --archive and the window's live pass add
// them, after an archive of earlier passes. Reports the bytes written a
// frame: on SQLite what the process handed to write() and what reached the
// disk (/proc/self/io), on PostgreSQL the write-ahead log's growth.
//   build/bench/pelorin_live_write_bench
//   tests/archive/with-postgres.sh build/bench/pelorin_live_write_bench
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "BenchArchiveFrames.h"
#include "archive/PostgresArchive.h"
#include "archive/SqliteArchive.h"

namespace {

using namespace pelorin;

// Earlier passes in the archive, added in one go; then the live frames.
constexpr std::size_t kEarlierFrames = 20000;
constexpr std::size_t kLiveFrames = 1000;

struct ProcessIo {
    double handedToWrite = 0;
    double reachedDisk = 0;
};

ProcessIo ReadProcessIo() {
    std::ifstream io("/proc/self/io");
    ProcessIo counts;
    std::string key;
    double value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") counts.handedToWrite = value;
        if (key == "write_bytes:") counts.reachedDisk = value;
    }
    return counts;
}

// Adds the live frames one by one; false after telling the benchmark why.
bool AddOneByOne(benchmark::State& state, MissionArchive& archive) {
    const std::vector<ArchiveFrame> live = bench::ArchiveFrames(kEarlierFrames, kLiveFrames);
    for (std::size_t i = 0; i < live.size(); ++i) {
        AddCounts counts;
        const ArchiveResult added = archive.Add(std::span(live).subspan(i, 1), counts);
        if (!added.Ok() || counts.newFrames != 1) {
            state.SkipWithError(("a live add failed: " + added.error).c_str());
            return false;
        }
    }
    return true;
}

void BM_SqliteBytesWrittenPerLiveFrame(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("pelorin-live-write-" + std::to_string(::getpid()) + ".sqlite")).string();
    for (auto _ : state) {
        ArchiveResult opened;
        auto archive = SqliteArchive::Open(path, opened);
        AddCounts counts;
        if (archive == nullptr || !archive->Add(bench::ArchiveFrames(0, kEarlierFrames), counts).Ok()) {
            state.SkipWithError("cannot make the archive");
            break;
        }
        const ProcessIo before = ReadProcessIo();
        if (!AddOneByOne(state, *archive)) break;
        archive.reset();  // the last checkpoint counts too
        const ProcessIo after = ReadProcessIo();
        state.counters["written_KiB_per_frame"] = (after.handedToWrite - before.handedToWrite) / 1024.0 / kLiveFrames;
        state.counters["disk_KiB_per_frame"] = (after.reachedDisk - before.reachedDisk) / 1024.0 / kLiveFrames;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}
BENCHMARK(BM_SqliteBytesWrittenPerLiveFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string ServerUri() {
    const char* uri = std::getenv("PELORIN_TEST_POSTGRES");
    return uri == nullptr ? "" : uri;
}

// The server's write-ahead log position, in bytes; -1 where it cannot be read.
double WalPosition(PGconn* connection) {
    PGresult* result = PQexec(connection, "SELECT pg_wal_lsn_diff(pg_current_wal_lsn(), '0/0')");
    const double position = PQresultStatus(result) == PGRES_TUPLES_OK ? std::atof(PQgetvalue(result, 0, 0)) : -1;
    PQclear(result);
    return position;
}

void BM_PostgresWalPerLiveFrame(benchmark::State& state) {
    if (ServerUri().empty()) {
        state.SkipWithError("run through tests/archive/with-postgres.sh");
        return;
    }
    PGconn* watcher = PQconnectdb(ServerUri().c_str());
    for (auto _ : state) {
        for (const char* sql : {"DROP SCHEMA public CASCADE", "CREATE SCHEMA public"}) PQclear(PQexec(watcher, sql));
        ArchiveResult opened;
        auto archive = PostgresArchive::Open(ServerUri(), opened);
        AddCounts counts;
        if (archive == nullptr || !archive->Add(bench::ArchiveFrames(0, kEarlierFrames), counts).Ok()) {
            state.SkipWithError(("cannot make the archive: " + opened.error).c_str());
            break;
        }
        const double before = WalPosition(watcher);
        if (!AddOneByOne(state, *archive)) break;
        const double after = WalPosition(watcher);
        state.counters["wal_KiB_per_frame"] = (after - before) / 1024.0 / kLiveFrames;
    }
    PQfinish(watcher);
}
BENCHMARK(BM_PostgresWalPerLiveFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
