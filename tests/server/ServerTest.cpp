// pelorin-server as stations use it: a real process on a real socket, an
// SQLite archive read back afterwards.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ServerProcess.h"
#include "archive/OpenArchive.h"
#include "support/TempFolder.h"
#include "synth/CaptureSynth.h"

namespace pelorin {
namespace {

using test::HttpGet;
using test::HttpPost;
using test::ServerProcess;

// Telemetry frame number `n` from the addresses on.
std::vector<std::uint8_t> Frame(std::uint32_t n) {
    // Setting field 0 through U32 gives each n its own bytes; the first byte of the built frame is
    // then dropped, and what is left is what the archive keeps and what the tests look frames up
    // by.
    const synth::Bytes withCommand = synth::TelemetryFrame().U32(0, n).Build();
    return {withCommand.begin() + 1, withCommand.end()};
}

// A form upload as /api/telemetry/ takes it, for satellite 99999 (the number that --norad 99999
// accepts below), with the frame as hex; `time` lets a test spread records over passes.
std::string Form(std::uint32_t n, const std::string& station, const std::string& time = "2026-04-21T10:20:30Z") {
    return "noradID=99999&source=" + station + "&timestamp=" + time + "&frame=" + synth::Hex(Frame(n));
}

// Every frame of the archive: its bytes and its stations.
std::map<std::vector<std::uint8_t>, std::set<std::string>> ArchivedFrames(const std::string& path) {
    // Keyed by the frame's bytes, so every reception of the same bytes adds its station to one
    // set.
    std::map<std::vector<std::uint8_t>, std::set<std::string>> frames;
    ArchiveResult opened;
    auto archive = OpenMissionArchive(path, opened, {}, ArchiveUse::Read);
    // When the archive cannot be opened, the map comes back empty and no read is checked.
    if (archive == nullptr) return frames;
    const ArchiveResult read = archive->ReadFrames({}, [&](const ArchiveFrame& frame) {
        for (const ArchiveReception& reception : frame.receptions) frames[frame.bytes].insert(reception.station);
        return true;
    });
    EXPECT_TRUE(read.Ok()) << read.error;
    return frames;
}

// Frame 1 comes three times (a form from QA1XYZ, a form from QK3WN, a batch line from QH2BNR) and
// frame 2 once, so the archive must hold two frames, frame 1 with all three stations.
TEST(ServerTest, UploadsAreAnsweredAfterTheirCommitAndEachFrameIsKeptOnceWithEveryStation) {
    test::TempFolder folder;
    const std::string archive = folder.File("team.sqlite");
    ServerProcess server({"--archive", archive}, folder.File("server.log"));
    ASSERT_NE(server.Port(), 0) << test::ReadFileBytes(folder.File("server.log"));

    // The first upload of frame 1 creates it (201); the same bytes from another station at another
    // time are already known and answered 200.
    EXPECT_EQ(HttpPost(server.Url("/api/telemetry/"), Form(1, "QA1XYZ")).status, 201);
    EXPECT_EQ(HttpPost(server.Url("/api/telemetry/"), Form(1, "QK3WN", "2026-04-21T10:20:31.500Z")).status, 200);
    // Three NDJSON lines: frame 2 is new, frame 1 is known, and the last line has neither time nor
    // frame, so it is refused; hence known 1, new 1, refused 1 and none "not kept".
    const std::string batch = "{\"time\":\"2026-04-21T10:20:40Z\",\"station\":\"QA1XYZ\",\"frame\":\"" + synth::Hex(Frame(2)) +
                              "\"}\n{\"time\":\"2026-04-21T10:20:41Z\",\"station\":\"QH2BNR\",\"frame\":\"" +
                              synth::Hex(Frame(1)) + "\"}\n{\"station\":\"QH2BNR\"}\n";
    const test::HttpReply reply = HttpPost(server.Url("/api/frames"), batch, "application/x-ndjson");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("\"counts\":{\"known\":1,\"new\":1,\"not kept\":0,\"refused\":1}"), std::string::npos)
        << reply.body;
    EXPECT_EQ(HttpGet(server.Url("/api/health")).status, 200);

    // Read while the server still runs: every upload was answered before this point, so its frames
    // must already be committed.
    const auto frames = ArchivedFrames(archive);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames.at(Frame(1)), (std::set<std::string>{"QA1XYZ", "QK3WN", "QH2BNR"}));
    EXPECT_EQ(frames.at(Frame(2)), (std::set<std::string>{"QA1XYZ"}));
    // One line a request in the log, and SIGTERM ends the server cleanly.
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    const std::string log = test::ReadFileBytes(folder.File("server.log"));
    EXPECT_NE(log.find("POST /api/telemetry/ 201 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /api/health 200 "), std::string::npos) << log;
}

// Every case goes to a server that takes only satellite 99999; each must get its own status and a
// JSON error, and none may leave a frame in the archive.
TEST(ServerTest, BadUploadsAreRefusedAsSaidAndStoreNothing) {
    test::TempFolder folder;
    const std::string archive = folder.File("team.sqlite");
    ServerProcess server({"--archive", archive, "--norad", "99999"}, folder.File("server.log"));
    ASSERT_NE(server.Port(), 0) << test::ReadFileBytes(folder.File("server.log"));
    const std::string good = synth::Hex(Frame(7));
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        long status;
    };
    // 2050 hex digits are 1025 bytes, one over 1 KiB; (1 << 20) + 1 is 1,048,577 bytes, one over 1
    // MiB, answered 413 rather than 400; a batch line that is not JSON still gets 200, with the
    // error in the body.
    const Case cases[] = {
        {"a broken escape", "/api/telemetry/", "source=QA1XYZ&timestamp=2026-04-21T10:20:30Z&frame=%Z1", 400},
        {"no frame", "/api/telemetry/", "source=QA1XYZ&timestamp=2026-04-21T10:20:30Z", 400},
        {"hex that is not hex", "/api/telemetry/", "source=QA1XYZ&timestamp=2026-04-21T10:20:30Z&frame=C0FFEG", 400},
        {"a frame over 1 KiB", "/api/telemetry/",
         "source=QA1XYZ&timestamp=2026-04-21T10:20:30Z&frame=" + std::string(2050, 'A'), 400},
        {"a day ahead", "/api/telemetry/", "source=QA1XYZ&timestamp=2999-01-01T00:00:00Z&frame=" + good, 400},
        {"before the mission", "/api/telemetry/", "source=QA1XYZ&timestamp=1999-01-01T00:00:00Z&frame=" + good, 400},
        {"a newline in the station", "/api/telemetry/",
         "source=QA1%0AXYZ&timestamp=2026-04-21T10:20:30Z&frame=" + good, 400},
        {"another satellite", "/api/telemetry/",
         "noradID=12345&source=QA1XYZ&timestamp=2026-04-21T10:20:30Z&frame=" + good, 422},
        {"a body over 1 MiB", "/api/telemetry/", std::string((1 << 20) + 1, 'A'), 413},
        {"a batch line that is not JSON", "/api/frames", "{\"time\":", 200},
    };
    for (const Case& c : cases) {
        const test::HttpReply reply = HttpPost(server.Url(c.path), c.body);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        EXPECT_NE(reply.body.find("\"error\""), std::string::npos) << c.what << ": " << reply.body;
    }
    // Upload paths take POST only, so a GET is answered 405.
    EXPECT_EQ(HttpGet(server.Url("/api/telemetry/")).status, 405);
    EXPECT_TRUE(ArchivedFrames(archive).empty());
    // Each refusal is counted by its reason.
    const std::string metrics = HttpGet(server.Url("/metrics")).body;
    // Only four lines are checked: one not_hex, one other_satellite, two malformed and nothing
    // new; the other refusals may be counted under reasons not listed here.
    for (const char* line : {"pelorin_frames_refused_total{reason=\"not_hex\"} 1\n",
                             "pelorin_frames_refused_total{reason=\"other_satellite\"} 1\n",
                             "pelorin_frames_refused_total{reason=\"malformed\"} 2\n",
                             "pelorin_frames_total{result=\"new\"} 0\n"}) {
        EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
    }
}

TEST(ServerTest, AReadOnlyServerRefusesEveryUpload) {
    test::TempFolder folder;
    const std::string archive = folder.File("team.sqlite");
    {
        // The writer lives in its own scope, so its destructor stops it before the read-only
        // server opens the same archive.
        ServerProcess writer({"--archive", archive}, folder.File("writer.log"));
        ASSERT_EQ(HttpPost(writer.Url("/api/telemetry/"), Form(1, "QA1XYZ")).status, 201);
    }
    ServerProcess mirror({"--archive", archive, "--read-only"}, folder.File("mirror.log"));
    ASSERT_NE(mirror.Port(), 0) << test::ReadFileBytes(folder.File("mirror.log"));
    // Both upload paths answer 405 on the read-only server, the empty batch included, and the
    // archive keeps only the writer's one frame.
    EXPECT_EQ(HttpPost(mirror.Url("/api/telemetry/"), Form(2, "QA1XYZ")).status, 405);
    EXPECT_EQ(HttpPost(mirror.Url("/api/frames"), "").status, 405);
    EXPECT_EQ(ArchivedFrames(archive).size(), 1u);
}

// The mission read back: passes as the tool lists them, one channel as
// records or as min/max buckets, and clear refusals of what is no request.
TEST(ServerTest, PassesAndAChannelAreReadAsTheToolReadsThem) {
    test::TempFolder folder;
    const std::string archive = folder.File("team.sqlite");
    ServerProcess server({"--archive", archive}, folder.File("server.log"));
    ASSERT_NE(server.Port(), 0) << test::ReadFileBytes(folder.File("server.log"));
    // Two passes an hour apart: four records by QA1XYZ, then two by QK3WN.
    const char* const times[] = {"2026-04-21T10:20:30Z", "2026-04-21T10:20:40Z", "2026-04-21T10:20:50Z",
                                 "2026-04-21T10:21:00Z", "2026-04-21T11:30:00Z", "2026-04-21T11:30:10Z"};
    // Records 0 to 3 go to QA1XYZ between 10:20:30 and 10:21:00, records 4 and 5 to QK3WN at
    // 11:30; all are new, so 201.
    for (std::uint32_t n = 0; n < 6; ++n) {
        ASSERT_EQ(HttpPost(server.Url("/api/telemetry/"), Form(n, n < 4 ? "QA1XYZ" : "QK3WN", times[n])).status, 201);
    }
    const test::HttpReply passes = HttpGet(server.Url("/api/passes"));
    ASSERT_EQ(passes.status, 200) << passes.body;
    // One line per pass: the 69-minute break between 10:21:00 and 11:30:00 splits the six records
    // into two passes, the first with four records.
    EXPECT_EQ(std::count(passes.body.begin(), passes.body.end(), '\n'), 2) << passes.body;
    EXPECT_NE(passes.body.find("\"records\":4"), std::string::npos) << passes.body;
    // The filter qk3 differs from QK3WN in case and length, yet must select that station's pass
    // alone.
    const test::HttpReply byStation = HttpGet(server.Url("/api/passes?station=qk3"));
    EXPECT_EQ(std::count(byStation.body.begin(), byStation.body.end(), '\n'), 1) << byStation.body;
    EXPECT_NE(byStation.body.find("QK3WN"), std::string::npos) << byStation.body;
    // With gap=120 the two groups, 69 minutes apart, are no longer split, so one pass is listed.
    const test::HttpReply oneLongPass = HttpGet(server.Url("/api/passes?gap=120"));
    EXPECT_EQ(std::count(oneLongPass.body.begin(), oneLongPass.body.end(), '\n'), 1) << oneLongPass.body;

    // `from` is a bare date and `to` a full time; records come back one by one, and 1776766850000
    // is 10:20:50Z in milliseconds (the third record), while 1776771000000 is 11:30:00Z, past
    // `to`, so it must be absent.
    const test::HttpReply records = HttpGet(server.Url("/api/channels/1?from=2026-04-21&to=2026-04-21T11:00:00Z"));
    ASSERT_EQ(records.status, 200) << records.body;
    EXPECT_NE(records.body.find("\"name\":\"Packet Number\""), std::string::npos) << records.body;
    EXPECT_EQ(records.body.find("\"buckets\""), std::string::npos) << records.body;
    EXPECT_NE(records.body.find("{\"time\":1776766850000,"), std::string::npos) << records.body;
    EXPECT_EQ(records.body.find("1776771000000"), std::string::npos) << records.body;
    // points=2 asks for min/max buckets instead of records; the first bucket must count four
    // records.
    const test::HttpReply buckets = HttpGet(server.Url("/api/channels/1?points=2"));
    ASSERT_EQ(buckets.status, 200) << buckets.body;
    EXPECT_NE(buckets.body.find("\"buckets\":[{\"count\":4,"), std::string::npos) << buckets.body;

    // A station holding an encoded newline and what looks like a request line is still taken as an
    // ordinary filter and answered 200.
    EXPECT_EQ(HttpGet(server.Url("/api/passes?station=QA1%0AGET%20/forged")).status, 200);
    // Channel 63 and a channel that is not a number are 404 like an unknown path; a date in
    // another format and points=0 are 400.
    for (const auto& [path, status] : {std::pair{"/api/channels/63", 404L}, std::pair{"/api/channels/x", 404L},
                                       std::pair{"/api/passes?from=21.04.2026", 400L},
                                       std::pair{"/api/channels/1?points=0", 400L}, std::pair{"/api/nothing", 404L}}) {
        EXPECT_EQ(HttpGet(server.Url(path)).status, status) << path;
    }
    // The log keeps each query, and a client's newline cannot forge a line.
    // A line is written once its answer has gone: read after the server ended.
    ASSERT_EQ(server.Stop(SIGTERM), 0);
    const std::string log = test::ReadFileBytes(folder.File("server.log"));
    EXPECT_NE(log.find("GET /api/passes?station=qk3 200 "), std::string::npos) << log;
    // The newline sent as %0A is logged as the four characters \x0a, so the forged request stays
    // on the same log line.
    EXPECT_NE(log.find("GET /api/passes?station=QA1\\x0aGET /forged 200 "), std::string::npos) << log;
}

// Two hundred clients that send a request a byte at a time and never end
// it hold neither the server nor the stations that send whole requests.
TEST(ServerTest, SlowClientsDoNotKeepOthersFromBeingAnswered) {
    test::TempFolder folder;
    ServerProcess server({"--archive", folder.File("team.sqlite")}, folder.File("server.log"));
    ASSERT_NE(server.Port(), 0) << test::ReadFileBytes(folder.File("server.log"));
    std::vector<int> slow;
    // Content-Length promises 400 bytes but only "source=" follows, so a client that sends all of
    // this is left waiting inside its body.
    const std::string start = "POST /api/telemetry/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 400\r\n\r\nsource=";
    for (int i = 0; i < 200; ++i) {
        // Every socket stays open until the end, so two hundred unfinished connections are held
        // while the whole requests are made.
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Half of them stop inside the headers, half inside the body.
        const std::size_t sent = i % 2 == 0 ? 20 : start.size();
        // With MSG_NOSIGNAL, a connection the server has closed makes send fail instead of raising
        // SIGPIPE in the test.
        ASSERT_EQ(::send(socket, start.data(), sent, MSG_NOSIGNAL), static_cast<ssize_t>(sent));
        slow.push_back(socket);
    }
    // Both must be answered while all 200 slow connections are still open.
    EXPECT_EQ(HttpGet(server.Url("/api/health")).status, 200);
    EXPECT_EQ(HttpPost(server.Url("/api/telemetry/"), Form(1, "QA1XYZ")).status, 201);
    for (const int socket : slow) ::close(socket);
    // The slow sockets are closed first, and the server must still end with status 0.
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// A station that sends faster than --rate is told when to come back.
TEST(ServerTest, AStationOverItsRateIsToldWhenToComeBack) {
    test::TempFolder folder;
    ServerProcess server({"--archive", folder.File("team.sqlite"), "--rate", "1"}, folder.File("server.log"));
    ASSERT_NE(server.Port(), 0) << test::ReadFileBytes(folder.File("server.log"));
    // A burst of ten is taken; the eleventh at once is not.
    for (std::uint32_t n = 0; n < 10; ++n) {
        EXPECT_EQ(HttpPost(server.Url("/api/telemetry/"), Form(n, "QA1XYZ")).status, 201) << n;
    }
    const test::HttpReply refused = HttpPost(server.Url("/api/telemetry/"), Form(10, "QA1XYZ"));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.retryAfter, "1");
    EXPECT_NE(refused.body.find("too many uploads"), std::string::npos) << refused.body;
    // Operators see it counted, with the frames and the commits.
    const test::HttpReply metrics = HttpGet(server.Url("/metrics"));
    ASSERT_EQ(metrics.status, 200);
    // Ten frames counted new and ten commits timed, one per accepted upload; the refused eleventh
    // shows only in the rate-limited count, and no archive error occurs.
    for (const char* line : {"pelorin_frames_total{result=\"new\"} 10\n", "pelorin_rate_limited_total 1\n",
                             "pelorin_commit_seconds_count 10\n", "pelorin_archive_errors_total 0\n"}) {
        EXPECT_NE(metrics.body.find(line), std::string::npos) << line << metrics.body;
    }
}

// Eight stations upload while the server is killed: every frame that was
// acknowledged is in the archive, and the archive is whole.
TEST(ServerTest, AKillWhileStationsUploadKeepsEveryAcknowledgedFrame) {
    test::TempFolder folder;
    const std::string archive = folder.File("team.sqlite");
    ServerProcess server({"--archive", archive}, folder.File("server.log"));
    ASSERT_NE(server.Port(), 0) << test::ReadFileBytes(folder.File("server.log"));
    std::mutex mutex;
    std::set<std::vector<std::uint8_t>> acknowledged;
    // Set only after the kill, so every thread keeps uploading until the server is gone and some
    // requests are in flight when it dies.
    std::atomic<bool> killed{false};
    std::vector<std::thread> stations;
    for (std::uint32_t station = 0; station < 8; ++station) {
        stations.emplace_back([&, station] {
            for (std::uint32_t n = 0; !killed; ++n) {
                // Station s numbers its frames from s * 1000000, so no two threads send the same
                // bytes while each stays under a million uploads.
                const std::uint32_t number = station * 1000000 + n;
                const long status = HttpPost(server.Url("/api/telemetry/"), Form(number, "QA" + std::to_string(station) + "XYZ")).status;
                // 201 and 200 both acknowledge the frame; a request cut off by the kill gets
                // status 0 and is not counted.
                if (status == 201 || status == 200) {
                    std::lock_guard lock(mutex);
                    acknowledged.insert(Frame(number));
                }
            }
        });
    }
    // The kill waits for at least 200 acknowledgements, so it lands in the middle of steady
    // uploading from all eight threads.
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        if (acknowledged.size() >= 200) break;
    }
    // The return of Stop is not checked: after SIGKILL there is no exit status, so it is -1.
    server.Stop(SIGKILL);
    killed = true;
    for (std::thread& station : stations) station.join();

    const auto frames = ArchivedFrames(archive);
    // Only acknowledged frames must be present; frames that were unanswered when the server died
    // are not checked either way.
    for (const auto& frame : acknowledged) EXPECT_TRUE(frames.contains(frame)) << synth::Hex(frame);
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(archive.c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string verdict;
    // integrity_check returns one row per finding; the callback joins their first columns, so a
    // whole database leaves just "ok".
    sqlite3_exec(database, "PRAGMA integrity_check", [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0];
        return 0;
    }, &verdict, nullptr);
    sqlite3_close(database);
    EXPECT_EQ(verdict, "ok");
}

}  // namespace
}  // namespace pelorin
