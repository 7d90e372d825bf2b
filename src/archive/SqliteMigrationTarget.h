#pragma once

#include "archive/MigrationTarget.h"

struct sqlite3;

namespace pelorin {

// The migration's statements on an SQLite connection, in the transaction
// its archive began. A failure's words are only a marker: the archive tells
// it by the connection's error code, which the failed statement leaves.
class SqliteMigrationTarget : public MigrationTarget {
public:
    explicit SqliteMigrationTarget(sqlite3* database) : database_(database) {}

    Dialect SqlDialect() const override { return Dialect::Sqlite; }
    ArchiveResult Run(const std::string& sql) override;
    ArchiveResult RunWithText(const std::string& sql, const std::string& text) override;
    ArchiveResult RunWithNumber(const std::string& sql, std::int64_t number) override;
    ArchiveResult RewriteBlobs(const std::string& table, const std::string& key, const std::string& column,
                               const BlobRewrite& rewrite, const ArchiveNotice& notice) override;

private:
    sqlite3* database_;
};

}  // namespace pelorin
