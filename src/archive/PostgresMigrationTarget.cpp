/*
 * Carries the migration's statements to PostgreSQL through the Runner the archive supplies,
 * turning the runner's failure words into an ArchiveResult. RewriteBlobs pages through a table in
 * key order and passes each stored blob to the rewrite callback. It writes every batch back with
 * one UPDATE over two parallel arrays and reports progress between batches.
 */
#include "archive/PostgresMigrationTarget.h"

#include <limits>

#include "archive/PostgresParams.h"
#include "archive/PostgresResult.h"

namespace pelorin {

// An empty string from the runner means the statement succeeded.
ArchiveResult PostgresMigrationTarget::Told(const std::string& failure) const {
    return failure.empty() ? ArchiveResult{} : ArchiveResult::Failed(failure);
}

ArchiveResult PostgresMigrationTarget::Run(const std::string& sql) {
    return Told(run_(sql, PostgresParams(), nullptr));
}

ArchiveResult PostgresMigrationTarget::RunWithText(const std::string& sql, const std::string& text) {
    return Told(run_(sql, PostgresParams().Text(text), nullptr));
}

ArchiveResult PostgresMigrationTarget::RunWithNumber(const std::string& sql, std::int64_t number) {
    return Told(run_(sql, PostgresParams().Int64(number), nullptr));
}

ArchiveResult PostgresMigrationTarget::RewriteBlobs(const std::string& table, const std::string& key,
                                                   const std::string& column, const BlobRewrite& rewrite,
                                                   const ArchiveNotice& notice) {
    PostgresResult count;
    // The row count is taken once, before paging, and is the base of the progress percentage.
    if (auto result = Told(run_("SELECT count(*) FROM " + table, PostgresParams(), &count)); !result.Ok()) return result;
    const std::int64_t total = count.Int64(0, 0);
    std::int64_t done = 0;
    const std::string read = "SELECT " + key + ", " + column + " FROM " + table + " WHERE " + key + " > $1 ORDER BY " +
                             key + " LIMIT " + std::to_string(kRewriteRows);
    const std::string write = "UPDATE " + table + " SET " + column + " = u.value FROM unnest($1, $2) AS u(number, value)"
                              " WHERE " + table + "." + key + " = u.number";
    // Starting below every possible key makes the first page begin at the table's smallest key;
    // each later page starts after the last key of the batch before.
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        PostgresResult rows;
        if (auto result = Told(run_(read, PostgresParams().Int64(after), &rows)); !result.Ok()) return result;
        if (rows.Rows() == 0) return {};
        PostgresArray numbers(pg_type::kInt8), values(pg_type::kBytea);
        for (int row = 0; row < rows.Rows(); ++row) {
            std::vector<std::uint8_t> rewritten;
            // A blob the callback cannot rewrite stops the walk as Damaged, before its batch is
            // written.
            if (!rewrite(rows.Bytes(row, 1), rewritten)) {
                return ArchiveResult::Failed(ArchiveFault::Damaged, "a damaged " + table + " row");
            }
            numbers.Add(rows.Int64(row, 0));
            values.Add(std::span<const std::uint8_t>(rewritten));
        }
        if (auto result = Told(run_(write, PostgresParams().Array(numbers).Array(values), nullptr)); !result.Ok()) {
            return result;
        }
        after = rows.Int64(rows.Rows() - 1, 0);
        done += rows.Rows();
        // A false answer from the notice ends the walk as Cancelled, after the current batch was
        // written.
        if (!notice.GoOn(Percent(done, total))) return Cancelled();
    }
}

}  // namespace pelorin
