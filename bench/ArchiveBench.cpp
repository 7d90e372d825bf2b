// The mission archive's adding speed on PostgreSQL. Run through the test
// server's script, which gives its address:
//   tests/archive/with-postgres.sh build/bench/pelorin_archive_bench
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/PostgresArchive.h"
#include "synth/CaptureSynth.h"

namespace {

using pelorin::ArchiveFrame;

constexpr std::size_t kFrames = 1'000'000;

std::string ServerUri() {
    const char* uri = std::getenv("PELORIN_TEST_POSTGRES");
    return uri == nullptr ? "" : uri;
}

// Distinct 111-byte telemetry frames of PELOR, each decoded and received
// once by one of three stations, a second apart.
const std::vector<ArchiveFrame>& MillionFrames() {
    // Built on the first call and shared by both argument runs, so the million frames are made
    // outside any timed region.
    static const std::vector<ArchiveFrame> frames = [] {
        std::vector<ArchiveFrame> made(kFrames);
        pelorin::synth::Random random(18);
        const char* const stations[] = {"QK3WN", "QA0DLO", "QH2BNR"};
        for (std::size_t n = 0; n < kFrames; ++n) {
            pelorin::synth::TelemetryFrame frame;
            // Bytes 0..3 carry n and 8..9 its low 16 bits, so every frame below 2^32 differs;
            // bytes 4..7 hold one draw.
            frame.U32(0, static_cast<std::uint32_t>(n)).U32(4, random.Next()).U16(8, static_cast<std::uint16_t>(n));
            const pelorin::synth::Bytes bytes = frame.Build("PELOR");
            // The archive form keeps every byte of the built frame but the first.
            made[n].bytes.assign(bytes.begin() + 1, bytes.end());
            made[n].telemetry = true;
            made[n].decoded = true;
            for (std::size_t channel = 0; channel < pelorin::kChannelCount; ++channel) {
                // Each channel value is a draw reduced to 0.00..999.99 in steps of 0.01.
                made[n].values[channel] = static_cast<double>(random.Next() % 100000) / 100.0;
            }
            // Reception time moves 1000 ms per frame, and stations rotate with n % 3.
            made[n].receptions.push_back({1'780'000'000'000 + static_cast<std::int64_t>(n) * 1000, stations[n % 3],
                                          pelorin::ReceptionOrigin::CaptureFile, "mission.kss"});
        }
        return made;
    }();
    return frames;
}

bool EmptyDatabase() {
    PGconn* connection = PQconnectdb(ServerUri().c_str());
    // Each statement is still sent after a failed connection or statement; only the flag records
    // the failure, and later results are not checked once it is false.
    bool emptied = PQstatus(connection) == CONNECTION_OK;
    for (const char* sql : {"DROP SCHEMA public CASCADE", "CREATE SCHEMA public", "CHECKPOINT"}) {
        PGresult* result = PQexec(connection, sql);
        emptied = emptied && PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    PQfinish(connection);
    return emptied;
}

// A million frames added to an empty archive, `state.range(0)` frames an add
// (one transaction each), as a load of a long capture hands them over.
void BM_PostgresAddMillionFrames(benchmark::State& state) {
    if (ServerUri().empty()) {
        state.SkipWithError("run through tests/archive/with-postgres.sh");
        return;
    }
    const std::vector<ArchiveFrame>& frames = MillionFrames();
    const auto perAdd = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // The wipe and open stay untimed, so each iteration measures only the adds.
        state.PauseTiming();
        pelorin::ArchiveResult result;
        std::unique_ptr<pelorin::PostgresArchive> archive;
        if (EmptyDatabase()) archive = pelorin::PostgresArchive::Open(ServerUri(), result);
        if (archive == nullptr) {
            state.SkipWithError(("cannot open the archive: " + result.error).c_str());
            return;
        }
        state.ResumeTiming();
        pelorin::AddCounts total;
        // With 10000 per add the million frames take 100 adds, with 1000 they take 1000; std::min
        // trims a last partial chunk when the count does not divide.
        for (std::size_t start = 0; start < frames.size(); start += perAdd) {
            pelorin::AddCounts counts;
            result = archive->Add(std::span(frames).subspan(start, std::min(perAdd, frames.size() - start)), counts);
            if (!result.Ok()) {
                state.SkipWithError(result.error.c_str());
                return;
            }
            total += counts;
        }
        // Since every frame is distinct and received once, each must add one frame and one record.
        if (total.newFrames != static_cast<std::int64_t>(kFrames) || total.newRecords != total.newFrames) {
            state.SkipWithError("not every frame was added");
            return;
        }
    }
    // An iteration-invariant rate multiplies by the iteration count and divides by the time, so
    // one iteration of 1,000,000 frames in 20 s reports 50000.
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
// Real time is used because the work happens in the server process, not on this thread's CPU.
BENCHMARK(BM_PostgresAddMillionFrames)->Arg(10000)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
