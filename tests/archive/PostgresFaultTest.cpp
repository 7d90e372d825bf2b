// The kind of each failure a PostgreSQL archive can tell, on a server of the
// test's own (with-postgres.sh), compared as a kind: the words beside it are
// for the user and may change.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/PostgresArchive.h"
#include "synth/CaptureSynth.h"

namespace pelorin {
namespace {

// Gives an empty string for an unset variable, so the test can skip on emptiness rather than on
// null.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// Runs SQL on a connection of the test's own, behind the archive's back.
class Behind {
public:
    // Connects to the archive's own server; the no-op notice processor keeps server notices, such
    // as those of DROP SCHEMA ... CASCADE, off the output.
    Behind() : connection_(PQconnectdb(Environment("PELORIN_TEST_POSTGRES").c_str())) {
        PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
    }
    ~Behind() { PQfinish(connection_); }
    Behind(const Behind&) = delete;
    Behind& operator=(const Behind&) = delete;

    // A failed statement is a non-fatal failure carrying the SQL and the server's message, and the
    // test goes on; any rows are discarded and the result is freed either way.
    void Run(const std::string& sql) {
        PGresult* result = PQexec(connection_, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
            << sql << ": " << PQerrorMessage(connection_);
        PQclear(result);
    }

private:
    PGconn* connection_;
};

// Frame `number` carries that number in its first four bytes and has a reception time of 1000 +
// number; the first byte of Build's output is left off.
ArchiveFrame Telemetry(std::uint32_t number) {
    ArchiveFrame frame;
    const synth::Bytes withCommand = synth::TelemetryFrame().U32(0, number).Build("PELOR");
    frame.bytes.assign(withCommand.begin() + 1, withCommand.end());
    frame.telemetry = true;
    frame.decoded = true;
    frame.receptions.push_back({1000 + number, "N0CALL", ReceptionOrigin::CaptureFile, "pass.kss"});
    return frame;
}

ArchiveResult AddOne(MissionArchive& archive, std::uint32_t number) {
    AddCounts counts;
    return archive.Add(std::vector<ArchiveFrame>{Telemetry(number)}, counts);
}

// Each case starts from an emptied public schema and a new archive holding record 1. It lets
// `prepare` change the database through another connection, then expects `attempt` to fail with
// the case's kind.
TEST(PostgresFaultKinds, EachFailureOfAServerArchiveIsToldByItsKind) {
    const std::string server = Environment("PELORIN_TEST_POSTGRES");
    if (server.empty()) GTEST_SKIP() << "run through tests/archive/with-postgres.sh";
    struct Case {
        const char* what;
        // Changes the fresh archive's database behind its back.
        std::function<void(Behind&)> prepare;
        // Opens the archive and uses it: the first failure.
        std::function<ArchiveResult()> attempt;
        ArchiveFault fault;
    };
    const auto open = [](const std::string& uri) {
        ArchiveResult result;
        const auto archive = PostgresArchive::Open(uri, result);
        return result;
    };
    // Opens the archive under application_name pelorin_faults, which lets the lost-connection case
    // find its backend, and returns the open's own result when opening already fails. The
    // parameter is appended with '&', so PELORIN_TEST_POSTGRES must already hold a '?' query part.
    const auto withArchive = [&server](const std::function<ArchiveResult(PostgresArchive&)>& use) {
        return [&server, use] {
            ArchiveResult result;
            const auto archive = PostgresArchive::Open(server + "&application_name=pelorin_faults", result);
            return archive == nullptr ? result : use(*archive);
        };
    };
    const std::vector<Case> cases{
        {"no server at the address", [](Behind&) {},
         [&open] { return open("postgresql:///pelorin?host=/nonexistent/pelorin-socket"); }, ArchiveFault::Unreachable},
        {"a password asked for", [](Behind&) {},
         [&open] { return open(Environment("PELORIN_TEST_POSTGRES_LOCKED")); }, ArchiveFault::NeedsPassword},
        {"a newer version", [](Behind& behind) { behind.Run("UPDATE archive_schema SET version = version + 1"); },
         [&open, &server] { return open(server); }, ArchiveFault::NewerVersion},
        {"another program's tables",
         [](Behind& behind) {
             // The archive's tables go and an unrelated table stays, so Open meets a database that
             // is neither empty nor an archive.
             behind.Run("DROP SCHEMA public CASCADE");
             behind.Run("CREATE SCHEMA public");
             behind.Run("CREATE TABLE invoices (id bigint)");
         },
         [&open, &server] { return open(server); }, ArchiveFault::NotAnArchive},
        {"a damaged block", [](Behind& behind) { behind.Run("UPDATE staged_records SET vals = '\\x0102'"); },
         withArchive([](PostgresArchive& archive) { return archive.ScanRecordTimes({}, [](auto, auto) {}); }),
         ArchiveFault::Damaged},
        // Another station's add holds the archive, and the add is told to
        // wait no longer.
        {"busy", [](Behind&) {},
         withArchive([](PostgresArchive& archive) {
             // Another connection holds archive_state row 1 locked in an open transaction. After
             // StopWaiting the add gives up on the lock instead of blocking, and the rollback
             // frees the row before the next case.
             Behind other;
             other.Run("BEGIN");
             other.Run("SELECT next_record FROM archive_state WHERE id = 1 FOR UPDATE");
             archive.StopWaiting();
             ArchiveResult added = AddOne(archive, 2);
             other.Run("ROLLBACK");
             return added;
         }),
         ArchiveFault::Busy},
        {"the connection lost", [](Behind&) {},
         withArchive([](PostgresArchive& archive) {
             // Ends the backend of withArchive's archive, found by its application name; the add
             // then meets a dead connection, told as Unreachable like a missing server.
             Behind().Run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                          " WHERE application_name = 'pelorin_faults'");
             return AddOne(archive, 3);
         }),
         ArchiveFault::Unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // A fresh archive with a record, which the case may change.
            Behind behind;
            behind.Run("DROP SCHEMA public CASCADE");
            behind.Run("CREATE SCHEMA public");
            ArchiveResult made;
            const auto archive = PostgresArchive::Open(server, made);
            ASSERT_NE(archive, nullptr) << made.error;
            // Record 1 gives the damaged-block case staged rows to overwrite; an ASSERT here ends
            // the whole test, not only this case.
            ASSERT_TRUE(AddOne(*archive, 1).Ok());
            c.prepare(behind);
        }
        const ArchiveResult result = c.attempt();
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(result.fault, c.fault) << result.error;
    }
}

}  // namespace
}  // namespace pelorin
