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

    ArchiveResult Run(const std::string& sql) override;
    ArchiveResult RunWithText(const std::string& sql, const std::string& text) override;
    ArchiveResult RunWithNumber(const std::string& sql, std::int64_t number) override;

private:
    sqlite3* database_;
};

}  // namespace pelorin
