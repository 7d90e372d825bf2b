#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// What a back end gives the migration steps: statements run in the
// transaction the back end holds for the whole migration, each in the
// dialect both back ends share, with $1 bound where a value is given.
class MigrationTarget {
public:
    // Where the dialects differ in a step's types: a step names them by
    // token ({blob}, {record key}) and the target's dialect gives the words.
    enum class Dialect { Sqlite, Postgres };

    virtual ~MigrationTarget() = default;
    virtual Dialect SqlDialect() const = 0;
    virtual ArchiveResult Run(const std::string& sql) = 0;
    virtual ArchiveResult RunWithText(const std::string& sql, const std::string& text) = 0;
    virtual ArchiveResult RunWithNumber(const std::string& sql, std::int64_t number) = 0;

    // Makes `rewritten` of a stored value; false where the value cannot be
    // read (a damaged archive).
    using BlobRewrite = std::function<bool(std::span<const std::uint8_t> value, std::vector<std::uint8_t>& rewritten)>;
    // Every row's `column` of `table` (whose integer key is `key`) replaced
    // by what `rewrite` makes of it, a few hundred rows at a time: an
    // archive of a year has tens of thousands of rows of 8 KiB. The names
    // are the step's own, never a user's. How far it got is told to
    // `notice` after each few hundred rows; where it answers stop, the
    // rewrite ends Cancelled.
    virtual ArchiveResult RewriteBlobs(const std::string& table, const std::string& key, const std::string& column,
                                       const BlobRewrite& rewrite, const ArchiveNotice& notice) = 0;

    static ArchiveResult Cancelled() {
        return ArchiveResult::Failed(ArchiveFault::Cancelled, "the upgrade was cancelled");
    }
    static int Percent(std::int64_t done, std::int64_t total) {
        return total <= 0 ? 100 : static_cast<int>(done * 100 / total);
    }

protected:
    // How many rows a rewrite reads at a time.
    static constexpr std::int64_t kRewriteRows = 256;
};

}  // namespace pelorin
