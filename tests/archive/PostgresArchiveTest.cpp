// The PostgreSQL mission archive on a server of the test's own
// (with-postgres.sh gives its address in PELORIN_TEST_POSTGRES). The cases
// use the archive through MissionArchive, so that they can run over every
// back end; the server's own cases (connection, schema, a lost backend)
// follow.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/ArchiveSchema.h"
#include "archive/PostgresArchive.h"
#include "synth/CaptureSynth.h"

namespace pelorin {
namespace {

// An unset variable yields an empty string, and SetUp takes that as the sign to skip every case
// instead of failing.
std::string ServerUri() {
    const char* uri = std::getenv("PELORIN_TEST_POSTGRES");
    return uri == nullptr ? "" : uri;
}

// A connection of the test's own, to look at and change the tables behind
// the archive's back.
class RawConnection {
public:
    // A failed connect does not throw; Connected reports it. The no-op notice processor keeps
    // server notices, such as those a cascading drop raises, out of the test's output.
    explicit RawConnection(const std::string& uri) : connection_(PQconnectdb(uri.c_str())) {
        PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
    }
    // PQfinish runs even when the connect failed, because libpq allocates the connection object
    // either way.
    ~RawConnection() { PQfinish(connection_); }
    // Copying is forbidden because two copies would each PQfinish the same connection.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return PQstatus(connection_) == CONNECTION_OK; }

    // The first value of the last statement's result, as text.
    std::string Query(const std::string& sql) {
        // Only the first column of the first row is returned. A statement that yields no rows
        // gives an empty string. A failed statement is recorded as a non-fatal test failure, with
        // its SQL and the server's message, and also gives an empty string.
        PGresult* result = PQexec(connection_, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        std::string value;
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) value = PQgetvalue(result, 0, 0);
        EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(connection_);
        PQclear(result);
        return value;
    }
    // std::stoll throws on an empty string. A count over a failing or row-less query therefore
    // aborts the case rather than reading as zero.
    std::int64_t Count(const std::string& sql) { return std::stoll(Query(sql)); }

private:
    PGconn* connection_;
};

// Frame `number` of the satellite: its own bytes from the addresses on, and
// values that tell it apart.
ArchiveFrame Telemetry(std::uint32_t number, std::vector<ArchiveReception> receptions) {
    ArchiveFrame frame;
    // The number goes into the frame's bytes, so frames with different numbers are different
    // frames and frames with the same number are one frame to the archive.
    const synth::Bytes withCommand = synth::TelemetryFrame().U32(0, number).Build("PELOR");
    frame.bytes.assign(withCommand.begin() + 1, withCommand.end());
    frame.telemetry = true;
    frame.decoded = true;
    // Channel c of frame n holds n*100+c. For example, frame 3 channel 5 is 305, which the first
    // case expects from ScanChannel.
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        frame.values[channel] = number * 100.0 + static_cast<double>(channel);
    }
    frame.receptions = std::move(receptions);
    return frame;
}

ArchiveFrame OtherStation(std::uint8_t number, std::vector<ArchiveReception> receptions) {
    // Telemetry and decoded are not set here. The archive keeps such a frame and its receptions
    // but makes no record for it, so the first case counts 5 frames and only 4 records.
    ArchiveFrame frame;
    const synth::Bytes withCommand = synth::DataFrame("APRS", "QL1ABC", {'h', 'i', number});
    frame.bytes.assign(withCommand.begin() + 1, withCommand.end());
    frame.receptions = std::move(receptions);
    return frame;
}

ArchiveReception By(std::string station, std::int64_t timeMs = kNoArchiveTime) {
    // Without a time the reception carries kNoArchiveTime. Such a frame's record lacks a time and
    // is left out of any time range.
    return {timeMs, std::move(station), ReceptionOrigin::CaptureFile, "pass.kss"};
}

// Collects what a scan hands over in chunks. ScanRecordTimes passes times only, so values stays
// empty there.
struct ChannelPoints {
    std::vector<std::int64_t> times;
    std::vector<double> values;
};

// The lambda captures `points` by reference, so the struct must outlive the scan that calls it.
MissionArchive::ChannelChunk Into(ChannelPoints& points) {
    return [&points](std::span<const std::int64_t> times, std::span<const double> values) {
        points.times.insert(points.times.end(), times.begin(), times.end());
        points.values.insert(points.values.end(), values.begin(), values.end());
    };
}

// The default empty range reads the whole mission, including records without a time.
std::vector<ArchivedRecord> AllRecords(MissionArchive& archive, TimeRange range = {}) {
    std::vector<ArchivedRecord> records;
    const ArchiveResult result = archive.ReadRecords(range, [&records](const ArchivedRecord& record) {
        records.push_back(record);
        return true;
    });
    EXPECT_TRUE(result.Ok()) << result.error;
    return records;
}

AddCounts AddOk(MissionArchive& archive, const std::vector<ArchiveFrame>& frames) {
    // Counts start from zero on each call, so the returned counts describe this add alone.
    AddCounts counts;
    const ArchiveResult result = archive.Add(frames, counts);
    EXPECT_TRUE(result.Ok()) << result.error;
    return counts;
}

void ExpectCounts(const AddCounts& counts, std::int64_t newFrames, std::int64_t knownFrames,
                  std::int64_t newReceptions, std::int64_t newRecords) {
    EXPECT_EQ(counts.newFrames, newFrames);
    EXPECT_EQ(counts.knownFrames, knownFrames);
    EXPECT_EQ(counts.newReceptions, newReceptions);
    EXPECT_EQ(counts.newRecords, newRecords);
}

// An empty database for each case, and the archive opened on it.
class PostgresArchiveTest : public ::testing::Test {
protected:
    // GTEST_SKIP here skips the case body. Dropping and remaking the public schema gives every
    // case an empty database, whatever tables an earlier case left.
    void SetUp() override {
        if (ServerUri().empty()) GTEST_SKIP() << "run through tests/archive/with-postgres.sh";
        RawConnection raw(ServerUri());
        ASSERT_TRUE(raw.Connected());
        raw.Query("DROP SCHEMA public CASCADE");
        raw.Query("CREATE SCHEMA public");
        // This open uses the default use, which creates the archive tables;
        // AReadMakesNoArchiveInAnEmptyDatabase shows that a read-use open would not.
        archive_ = OpenArchive();
        ASSERT_NE(archive_, nullptr);
    }

    std::unique_ptr<MissionArchive> OpenArchive(const std::string& uriSuffix = "") {
        ArchiveResult result;
        // The suffix is appended as is, so it must fit the URI's form, as the '&'-led parameter in
        // the lost-connection case does.
        std::unique_ptr<MissionArchive> archive = PostgresArchive::Open(ServerUri() + uriSuffix, result);
        EXPECT_TRUE(result.Ok()) << result.error;
        return archive;
    }

    std::unique_ptr<MissionArchive> archive_;
};

TEST_F(PostgresArchiveTest, AddedFramesReadBackByChannelRecordAndTime) {
    const std::vector<ArchiveFrame> frames = {
        Telemetry(1, {By("QK3WN", 3000)}),
        Telemetry(2, {By("QK3WN", 1000), By("QA0DLO", 1500)}),
        OtherStation(1, {By("QK3WN", 1200)}),
        Telemetry(3, {By("QA0DLO", 2000)}),
        Telemetry(4, {By("QA0DLO")}),
    };
    // There are 5 distinct frames and 6 receptions (1+2+1+1+1). Only the 4 telemetry frames make
    // records.
    ExpectCounts(AddOk(*archive_, frames), 5, 0, 6, 4);

    ChannelPoints channel;
    // A record's time is its earliest reception. Frame 1 (3000) gives 105 and frame 3 (2000) gives
    // 305. Frame 2's earliest time is 1000, so it falls outside even though one of its receptions
    // is at 1500. Frame 4 has no time. Points come in the order the frames were added.
    ASSERT_TRUE(archive_->ScanChannel(5, {1500, 3000}, Into(channel)).Ok());
    EXPECT_EQ(channel.times, (std::vector<std::int64_t>{3000, 2000}));
    EXPECT_EQ(channel.values, (std::vector<double>{105, 305}));

    ChannelPoints times;
    ASSERT_TRUE(archive_->ScanRecordTimes({}, Into(times)).Ok());
    // The times follow the order of adding, not time order. The untimed frame 4 gives no point.
    EXPECT_EQ(times.times, (std::vector<std::int64_t>{3000, 1000, 2000}));
    EXPECT_TRUE(times.values.empty());

    // Records come back in time order, and the untimed one comes last. Stations are joined with ";
    // " in the order they were received.
    const std::vector<ArchivedRecord> records = AllRecords(*archive_);
    ASSERT_EQ(records.size(), 4u);
    const std::vector<std::int64_t> expectedTimes = {1000, 2000, 3000, kNoArchiveTime};
    const std::vector<std::string> expectedStations = {"QK3WN; QA0DLO", "QA0DLO", "QK3WN", "QA0DLO"};
    const std::vector<double> expectedFirstValues = {200, 300, 100, 400};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].timeMs, expectedTimes[i]) << i;
        EXPECT_EQ(records[i].stations, expectedStations[i]) << i;
        EXPECT_EQ(records[i].values[0], expectedFirstValues[i]) << i;
        EXPECT_EQ(records[i].values[62], expectedFirstValues[i] + 62) << i;
    }
    EXPECT_EQ(records[0].stationCount, 2);

    // A part of the mission leaves out the records without a time.
    const std::vector<ArchivedRecord> part = AllRecords(*archive_, {1500, 2500});
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].timeMs, 2000);

    std::vector<std::pair<std::int64_t, std::string>> receptions;
    // Frame 2's record at 1000 yields both stations, each paired with the record's time, including
    // QA0DLO, whose own reception was at 1500. The pairs are sorted because their order is not
    // what the case checks.
    ASSERT_TRUE(archive_->ScanRecordStations({900, 1100}, [&](std::int64_t time, const std::string& station, ReceptionOrigin,
                                                               const std::string&) {
        receptions.emplace_back(time, station);
    }).Ok());
    std::sort(receptions.begin(), receptions.end());
    EXPECT_EQ(receptions, (std::vector<std::pair<std::int64_t, std::string>>{{1000, "QA0DLO"}, {1000, "QK3WN"}}));

    int visited = 0;
    // A visitor that returns false stops the read. The second call returns false, so visited ends
    // at 2.
    ASSERT_TRUE(archive_->ReadRecords({}, [&visited](const ArchivedRecord&) { return ++visited < 2; }).Ok());
    EXPECT_EQ(visited, 2);
}

TEST_F(PostgresArchiveTest, SameBytesAreOneFrameWithEveryReceptionAndTheEarliestTime) {
    // Within one add and across adds; the same reception twice is kept once.
    ExpectCounts(AddOk(*archive_, {Telemetry(7, {By("QK3WN", 5000)}), Telemetry(7, {By("QA0DLO", 4500)})}), 1, 1, 2, 1);
    ExpectCounts(AddOk(*archive_, {Telemetry(7, {By("QH2BNR", 4000), By("QK3WN", 5000)})}), 0, 1, 1, 0);
    ExpectCounts(AddOk(*archive_, {Telemetry(7, {By("QH2BNR", 4000)})}), 0, 1, 0, 0);

    const std::vector<ArchivedRecord> records = AllRecords(*archive_);
    ASSERT_EQ(records.size(), 1u);
    // QH2BNR's reception at 4000 moved the record's time below the 4500 it had after the first
    // add.
    EXPECT_EQ(records[0].timeMs, 4000);
    EXPECT_EQ(records[0].stations, "QK3WN; QA0DLO; QH2BNR");
    EXPECT_EQ(records[0].stationCount, 3);
    ChannelPoints times;
    ASSERT_TRUE(archive_->ScanRecordTimes({}, Into(times)).Ok());
    EXPECT_EQ(times.times, (std::vector<std::int64_t>{4000}));
}

TEST_F(PostgresArchiveTest, FramesAfterACursorComeWithTheirNewReceptions) {
    AddOk(*archive_, {Telemetry(1, {By("QK3WN", 100)}), OtherStation(2, {By("QK3WN", 150)})});
    AddOk(*archive_, {Telemetry(1, {By("QA0DLO", 90)}), Telemetry(3, {By("QA0DLO", 300)})});

    std::int64_t cursor = 0;
    std::vector<ArchiveFrame> synced;
    const auto keep = [&synced](const ArchiveFrame& frame) { synced.push_back(frame); };
    // The first read yields frame 1 with both its receptions and the other station's frame. Frame
    // 3 comes only on the next call.
    ASSERT_TRUE(archive_->ReadFramesAfter(cursor, 3, keep).Ok());
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_EQ(synced[0].bytes, Telemetry(1, {}).bytes);
    ASSERT_EQ(synced[0].receptions.size(), 2u);
    // Receptions keep the order they were stored in, not time order: QA0DLO at 90 comes after
    // QK3WN at 100.
    EXPECT_EQ(synced[0].receptions[1].station, "QA0DLO");
    EXPECT_EQ(synced[0].receptions[1].timeMs, 90);
    EXPECT_EQ(synced[0].receptions[1].originName, "pass.kss");
    EXPECT_TRUE(synced[0].decoded);
    EXPECT_EQ(synced[0].values[3], 103);
    EXPECT_FALSE(synced[1].telemetry);
    EXPECT_FALSE(synced[1].decoded);

    synced.clear();
    ASSERT_TRUE(archive_->ReadFramesAfter(cursor, 10, keep).Ok());
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0].values[0], 300);
    const std::int64_t end = cursor;
    synced.clear();
    // A read with nothing after the cursor leaves the cursor where it was, so it can be polled
    // again.
    ASSERT_TRUE(archive_->ReadFramesAfter(cursor, 10, keep).Ok());
    EXPECT_TRUE(synced.empty());
    EXPECT_EQ(cursor, end);

    // Both outputs are preset to values the archive must overwrite, so the case sees that they
    // were written.
    std::int64_t stored = -1;
    bool remade = true;
    const SyncPeer peer{"0123abcd", "to", "team.example.org"};
    ASSERT_TRUE(archive_->SyncCursor(peer, stored, remade).Ok());
    EXPECT_EQ(stored, 0);
    EXPECT_FALSE(remade);
    ASSERT_TRUE(archive_->SetSyncCursor(peer, end).Ok());
    // The last value set is kept, even one past the highest read position.
    ASSERT_TRUE(archive_->SetSyncCursor(peer, end + 1).Ok());
    ASSERT_TRUE(archive_->SyncCursor(peer, stored, remade).Ok());
    EXPECT_EQ(stored, end + 1);
    // The archive at that name remade: another id, no cursor, and told.
    ASSERT_TRUE(archive_->SyncCursor({"4567ef01", "to", "team.example.org"}, stored, remade).Ok());
    EXPECT_EQ(stored, 0);
    EXPECT_TRUE(remade);
}

TEST_F(PostgresArchiveTest, TwoStationsAddingTheSameFramesAtOnceStoreEachOnce) {
    constexpr std::uint32_t kFrames = 3000;
    const auto addAs = [&](const std::string& station, AddCounts& counts, ArchiveResult& result) {
        std::vector<ArchiveFrame> frames;
        for (std::uint32_t n = 0; n < kFrames; ++n) frames.push_back(Telemetry(n, {By(station, 1000 + n)}));
        std::unique_ptr<MissionArchive> archive = OpenArchive();
        if (archive == nullptr) return;
        // Several adds each, so that the two take turns.
        for (std::size_t start = 0; start < frames.size(); start += 500) {
            AddCounts part;
            // subspan(start, 500) needs kFrames to stay a multiple of 500, or the last slice would
            // run past the end.
            result = archive->Add(std::span(frames).subspan(start, 500), part);
            if (!result.Ok()) return;
            // A part's counts are added only after its add succeeds.
            counts += part;
        }
    };
    AddCounts first, second;
    ArchiveResult firstResult, secondResult;
    std::thread one([&] { addAs("QK3WN", first, firstResult); });
    std::thread two([&] { addAs("QA0DLO", second, secondResult); });
    one.join();
    two.join();
    ASSERT_TRUE(firstResult.Ok()) << firstResult.error;
    ASSERT_TRUE(secondResult.Ok()) << secondResult.error;

    // Across both stations, each frame is new exactly once and known exactly once, and both
    // receptions of every frame are stored.
    EXPECT_EQ(first.newFrames + second.newFrames, kFrames);
    EXPECT_EQ(first.knownFrames + second.knownFrames, kFrames);
    EXPECT_EQ(first.newReceptions + second.newReceptions, 2 * kFrames);
    EXPECT_EQ(first.newRecords + second.newRecords, kFrames);
    const std::vector<ArchivedRecord> records = AllRecords(*archive_);
    ASSERT_EQ(records.size(), kFrames);
    for (const ArchivedRecord& record : records) ASSERT_EQ(record.stationCount, 2) << record.timeMs;
    RawConnection raw(ServerUri());
    // The raw count checks the frames table itself, not just what ReadRecords shows.
    EXPECT_EQ(raw.Count("SELECT count(*) FROM frames"), kFrames);
}

TEST_F(PostgresArchiveTest, AFailureInTheMiddleOfAnAddKeepsNothingOfIt) {
    AddOk(*archive_, {Telemetry(1, {By("QK3WN", 100)})});
    // The receptions are stored after the frames and their records.
    RawConnection raw(ServerUri());
    // The trigger raises an error on inserting a reception by the station named REFUSED. The
    // refused frame comes last, so the 1498 frames before it are already written when the add
    // fails.
    raw.Query(
        "CREATE FUNCTION refuse_station() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF (SELECT name FROM stations WHERE id = NEW.station) = 'REFUSED' THEN RAISE EXCEPTION 'refused'; END IF;"
        " RETURN NEW; END $$");
    raw.Query("CREATE TRIGGER refuse BEFORE INSERT ON receptions FOR EACH ROW EXECUTE FUNCTION refuse_station()");

    std::vector<ArchiveFrame> frames;
    for (std::uint32_t n = 2; n < 1500; ++n) frames.push_back(Telemetry(n, {By("QK3WN", 100 + n)}));
    frames.push_back(Telemetry(1, {By("REFUSED", 50)}));
    AddCounts counts;
    // A preset value shows whether a failed add touches the counts at all.
    counts.newFrames = 99;
    const ArchiveResult result = archive_->Add(frames, counts);
    ASSERT_FALSE(result.Ok());
    // rfind(..., 0) == 0 holds only when the error starts with the archive's name and ": ".
    EXPECT_EQ(result.error.rfind(archive_->Name() + ": ", 0), 0u) << result.error;
    EXPECT_NE(result.error.find("refused"), std::string::npos) << result.error;
    // Nothing of a failed add is counted: the counts stay as they were.
    EXPECT_EQ(counts.newFrames, 99);

    // The tables hold exactly what the first add left.
    EXPECT_EQ(raw.Count("SELECT count(*) FROM frames"), 1);
    EXPECT_EQ(raw.Count("SELECT count(*) FROM receptions"), 1);
    EXPECT_EQ(raw.Count("SELECT count(*) FROM record_blocks"), 0);
    EXPECT_EQ(raw.Count("SELECT count(*) FROM staged_records"), 1);
    EXPECT_EQ(raw.Count("SELECT next_record FROM archive_state"), 1);
    const std::vector<ArchivedRecord> records = AllRecords(*archive_);
    ASSERT_EQ(records.size(), 1u);
    // The refused reception at 50 did not lower frame 1's time from 100.
    EXPECT_EQ(records[0].timeMs, 100);

    frames.pop_back();
    // Without the refused frame, all 1498 frames are new, which gives 1499 records in all.
    ExpectCounts(AddOk(*archive_, frames), 1498, 0, 1498, 1498);
    EXPECT_EQ(AllRecords(*archive_).size(), 1499u);
}

// The server's own cases.

TEST_F(PostgresArchiveTest, ALostConnectionFailsAnAddCleanlyAndANewOneCompletesIt) {
    // The application name tags only this connection, so pg_terminate_backend can end it and leave
    // the others alone. The boolean result reads as "t".
    std::unique_ptr<MissionArchive> victim = OpenArchive("&application_name=pelorin_victim");
    ASSERT_NE(victim, nullptr);
    AddOk(*victim, {Telemetry(1, {By("QK3WN", 100)})});
    RawConnection raw(ServerUri());
    EXPECT_EQ(raw.Query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                        " WHERE application_name = 'pelorin_victim'"),
              "t");

    const std::vector<ArchiveFrame> frames = {Telemetry(1, {By("QA0DLO", 90)}), Telemetry(2, {By("QA0DLO", 200)})};
    AddCounts counts;
    const ArchiveResult lost = victim->Add(frames, counts);
    ASSERT_FALSE(lost.Ok());
    EXPECT_EQ(lost.error.rfind(victim->Name() + ": ", 0), 0u) << lost.error;

    std::unique_ptr<MissionArchive> again = OpenArchive();
    ASSERT_NE(again, nullptr);
    // Over a new connection, frame 1 is known and frame 2 is new. QA0DLO's reception at 90 becomes
    // frame 1's time.
    ExpectCounts(AddOk(*again, frames), 1, 1, 2, 1);
    const std::vector<ArchivedRecord> records = AllRecords(*again);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].timeMs, 90);
    EXPECT_EQ(records[0].stations, "QK3WN; QA0DLO");
}

// Another station's add holds the archive: StopWaiting ends an add that
// waits for it, and a later add waits no longer; once the lock is free,
// adds work as before.
TEST_F(PostgresArchiveTest, StopWaitingEndsAWaitForAnotherStationsLock) {
    RawConnection other(ServerUri());
    other.Query("BEGIN");
    // The row lock on archive_state is held until the ROLLBACK below, and the archive's add waits
    // on it.
    other.Query("SELECT next_record FROM archive_state WHERE id = 1 FOR UPDATE");
    std::unique_ptr<MissionArchive> waiting = OpenArchive();
    ASSERT_NE(waiting, nullptr);
    ArchiveResult waited;
    std::thread add([&] {
        AddCounts counts;
        const std::vector<ArchiveFrame> frames = {Telemetry(1, {By("N0CALL", 100)})};
        waited = waiting->Add(frames, counts);
    });
    // The pause lets the add start waiting for the lock before StopWaiting is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    waiting->StopWaiting();
    add.join();
    EXPECT_FALSE(waited.Ok());
    AddCounts counts;
    const std::vector<ArchiveFrame> later = {Telemetry(2, {By("N0CALL", 200)})};
    EXPECT_FALSE(waiting->Add(later, counts).Ok());
    other.Query("ROLLBACK");
    // Counts of 1, 0, 1, 1 show that neither failed add left frame 1 behind.
    ExpectCounts(AddOk(*waiting, {Telemetry(1, {By("N0CALL", 100)})}), 1, 0, 1, 1);
}

TEST_F(PostgresArchiveTest, AServerThatCannotBeReachedIsNamedWithoutThePassword) {
    const std::string uri = ServerUri();
    // This takes the text between "host=" and the first '&' as the socket folder. For example,
    // "?host=/tmp/pg&user=a" gives "/tmp/pg". It needs both markers in the URI, in that order.
    const std::string folder = uri.substr(uri.find("host=") + 5, uri.find('&') - uri.find("host=") - 5);
    struct Case {
        std::string uri;
        std::vector<std::string> named;
    };
    // Each case must fail and name the words listed, but must never include the password value.
    // The malformed third URI can only be named by kind.
    const std::vector<Case> cases = {
        {"postgresql:///pelorin?host=/nonexistent/pelorin-socket&user=ops&password=Secr3tPw",
         {"pelorin", "/nonexistent/pelorin-socket", "ops", "No such file"}},
        {"postgresql:///pelorin?host=" + folder + "&user=nobody_here&password=Secr3tPw", {folder, "nobody_here"}},
        {"postgresql://ops:Secr3tPw@[::1/pelorin", {"PostgreSQL"}},
        {"host=/nonexistent/pelorin-socket port=5999 dbname=archive user=ops password=Secr3tPw",
         {"archive", "/nonexistent/pelorin-socket", "5999"}},
    };
    for (const Case& given : cases) {
        ArchiveResult result;
        EXPECT_EQ(PostgresArchive::Open(given.uri, result), nullptr) << given.uri;
        EXPECT_FALSE(result.Ok()) << given.uri;
        EXPECT_NE(result.fault, ArchiveFault::None);
        EXPECT_EQ(result.error.find("Secr3tPw"), std::string::npos) << result.error;
        for (const std::string& word : given.named) {
            EXPECT_NE(result.error.find(word), std::string::npos) << word << " in " << result.error;
        }
    }
    // A server that asks for a password none gave is told apart by its kind.
    const char* locked = std::getenv("PELORIN_TEST_POSTGRES_LOCKED");
    // The variable is asserted rather than checked, so this case fails instead of skipping when it
    // is unset.
    ASSERT_NE(locked, nullptr);
    ArchiveResult result;
    EXPECT_EQ(PostgresArchive::Open(locked, result), nullptr);
    EXPECT_EQ(result.fault, ArchiveFault::NeedsPassword) << result.error;
    EXPECT_TRUE(result.needsPassword);
}

TEST_F(PostgresArchiveTest, ANewerArchiveOrAnotherDatabaseIsRefused) {
    const std::string name = archive_->Name();
    archive_.reset();
    RawConnection raw(ServerUri());
    // Raising the stored version by one must make Open refuse the archive and give both versions
    // in the exact message.
    raw.Query("UPDATE archive_schema SET version = version + 1");
    ArchiveResult result;
    EXPECT_EQ(PostgresArchive::Open(ServerUri(), result), nullptr);
    EXPECT_EQ(result.error, name + " was written by a newer version of this program (archive version " +
                                std::to_string(kArchiveSchemaVersion + 1) + "; this one knows up to " +
                                std::to_string(kArchiveSchemaVersion) + ")");
    EXPECT_EQ(result.fault, ArchiveFault::NewerVersion);

    raw.Query("DROP SCHEMA public CASCADE");
    raw.Query("CREATE SCHEMA public");
    raw.Query("CREATE TABLE invoices (id bigint)");
    EXPECT_EQ(PostgresArchive::Open(ServerUri(), result), nullptr);
    EXPECT_EQ(result.error, name + " is not a Pelorin archive");
    EXPECT_EQ(result.fault, ArchiveFault::NotAnArchive);
    // The single remaining table shows that Open created nothing beside a foreign table.
    EXPECT_EQ(raw.Count("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), 1);
}

// Only a use that writes makes the tables: a read of an empty database
// says there is no archive there and leaves it empty.
TEST_F(PostgresArchiveTest, AReadMakesNoArchiveInAnEmptyDatabase) {
    archive_.reset();
    RawConnection raw(ServerUri());
    raw.Query("DROP SCHEMA public CASCADE");
    raw.Query("CREATE SCHEMA public");
    ArchiveResult result;
    EXPECT_EQ(PostgresArchive::Open(ServerUri(), result, {}, ArchiveUse::Read), nullptr);
    EXPECT_EQ(result.fault, ArchiveFault::Missing);
    EXPECT_NE(result.error.find("no archive in PostgreSQL archive "), std::string::npos) << result.error;
    EXPECT_EQ(raw.Count("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), 0);
    // An open with the default use creates the tables. After that, a read-use open succeeds, and
    // archive_state holds one row.
    EXPECT_NE(PostgresArchive::Open(ServerUri(), result), nullptr) << result.error;
    EXPECT_NE(PostgresArchive::Open(ServerUri(), result, {}, ArchiveUse::Read), nullptr) << result.error;
    EXPECT_EQ(raw.Count("SELECT count(*) FROM archive_state"), 1);
}

TEST_F(PostgresArchiveTest, StationsOpeningANewArchiveAtOnceMakeItOnce) {
    RawConnection raw(ServerUri());
    raw.Query("DROP SCHEMA public CASCADE");
    raw.Query("CREATE SCHEMA public");
    std::vector<std::thread> openers;
    std::vector<ArchiveResult> results(4);
    for (ArchiveResult& result : results) {
        // Four opens race on an empty schema. Each returned archive is dropped at once, because
        // only the results and the single archive_state row are checked.
        openers.emplace_back([&result] { PostgresArchive::Open(ServerUri(), result); });
    }
    for (std::thread& opener : openers) opener.join();
    for (const ArchiveResult& result : results) EXPECT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(raw.Count("SELECT count(*) FROM archive_state"), 1);
}

}  // namespace
}  // namespace pelorin
