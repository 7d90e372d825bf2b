#include "archive/ArchiveMigration.h"

#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/ArchiveSchema.h"
#include "archive/RecordBlock.h"

namespace pelorin {
namespace {

// A statement of a step; some bind a value only known when it runs.
struct StepStatement {
    // What a statement binds, or the rewrite it stands for (no SQL of its own).
    enum class Binds { Nothing, NewArchiveId, CompressesChannelValues };
    std::string_view sql;
    Binds binds = Binds::Nothing;
};

// The step that brings an archive of version - 1 to `version`. Types are
// named as both dialects read them (bigint and text are integer and text
// to SQLite). A version 3 is one more entry here.
struct MigrationStep {
    std::int64_t version;
    std::vector<StepStatement> statements;
};

const std::vector<MigrationStep>& Steps() {
    static const std::vector<MigrationStep> steps = {
        {2,
         {
             // Who an archive is, for the syncs of others: an archive remade
             // at the same address is another.
             {"ALTER TABLE archive_state ADD COLUMN archive_id text"},
             {"UPDATE archive_state SET archive_id = $1 WHERE id = 1", StepStatement::Binds::NewArchiveId},
             // The frames of a time range (passes, opening one) in time order.
             {"CREATE INDEX frames_by_time ON frames (time_ms, id)"},
             // Cursors by the peer's archive id; the name only tells a remade
             // one. Version 1's cursors, kept under a name that cannot tell
             // which archive it was, stay in sync_cursors and are read by no
             // sync: each peer's first sync of version 2 starts from 0.
             {"CREATE TABLE peer_cursors (peer_id text NOT NULL, direction text NOT NULL, peer_name text NOT NULL,"
              " position bigint NOT NULL, PRIMARY KEY (peer_id, direction))"},
         }},
        {3,
         {
             // The records of the last, unfilled block, a row each: a frame
             // added alone writes its own row, not its whole block again.
             // The block is written whole, and its rows deleted, once full.
             {"CREATE TABLE staged_records (record {record key}, frame bigint NOT NULL, time_ms bigint NOT NULL,"
              " vals {blob} NOT NULL)"},
             // Each channel's block of values compressed (ValueBlockCodec):
             // 8 bytes a value become about one.
             {"", StepStatement::Binds::CompressesChannelValues},
         }},
    };
    return steps;
}

// A step's statement in the target's dialect: SQLite keys its rows by an
// INTEGER PRIMARY KEY (the row's own number, no index beside it) and calls
// bytes BLOB; PostgreSQL has bigint and bytea.
std::string InDialect(std::string_view sql, MigrationTarget::Dialect dialect) {
    const bool sqlite = dialect == MigrationTarget::Dialect::Sqlite;
    const std::pair<std::string_view, std::string_view> tokens[] = {
        {"{record key}", sqlite ? "INTEGER PRIMARY KEY" : "bigint PRIMARY KEY"},
        {"{blob}", sqlite ? "BLOB" : "bytea"},
    };
    std::string text(sql);
    for (const auto& [token, words] : tokens) {
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
            text.replace(at, token.size(), words);
        }
    }
    return text;
}

ArchiveResult RunStatement(MigrationTarget& target, const StepStatement& statement, const ArchiveNotice& notice) {
    const std::string sql = InDialect(statement.sql, target.SqlDialect());
    if (statement.binds == StepStatement::Binds::NewArchiveId) return target.RunWithText(sql, NewArchiveId());
    if (statement.binds == StepStatement::Binds::CompressesChannelValues) {
        return target.RewriteBlobs("channel_blocks", "key", "vals", &RecordBlock::CompressPlainValues, notice);
    }
    return target.Run(sql);
}

}  // namespace

ArchiveResult MigrateArchive(MigrationTarget& target, std::int64_t fromVersion, const ArchiveNotice& notice) {
    for (const MigrationStep& step : Steps()) {
        if (step.version <= fromVersion) continue;
        for (const StepStatement& statement : step.statements) {
            if (auto result = RunStatement(target, statement, notice); !result.Ok()) return result;
        }
        if (auto result = target.RunWithNumber("UPDATE archive_schema SET version = $1", step.version); !result.Ok()) {
            return result;
        }
    }
    return {};
}

std::string ArchiveUpgradeWords(const std::string& where, std::int64_t fromVersion) {
    return "upgrading the archive " + where + " from version " + std::to_string(fromVersion) + " to version " +
           std::to_string(kArchiveSchemaVersion);
}

std::string NewArchiveId() {
    std::random_device random;
    constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (int word = 0; word < 4; ++word) {
        const std::uint32_t bits = random();
        for (int shift = 28; shift >= 0; shift -= 4) id += kDigits[(bits >> shift) & 0xf];
    }
    return id;
}

}  // namespace pelorin
