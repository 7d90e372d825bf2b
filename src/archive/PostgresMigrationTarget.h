#pragma once

#include <functional>

#include "archive/MigrationTarget.h"

namespace pelorin {

class PostgresParams;
class PostgresResult;

// The migration's statements on a PostgreSQL connection, in the transaction
// its archive began, through the archive's own way of running them.
class PostgresMigrationTarget : public MigrationTarget {
public:
    // Runs a statement, its rows into `rows` where given; the server's words
    // where it failed, else nothing.
    using Runner =
        std::function<std::string(const std::string& sql, const PostgresParams& params, PostgresResult* rows)>;
    explicit PostgresMigrationTarget(Runner run) : run_(std::move(run)) {}

    Dialect SqlDialect() const override { return Dialect::Postgres; }
    ArchiveResult Run(const std::string& sql) override;
    ArchiveResult RunWithText(const std::string& sql, const std::string& text) override;
    ArchiveResult RunWithNumber(const std::string& sql, std::int64_t number) override;
    ArchiveResult RewriteBlobs(const std::string& table, const std::string& key, const std::string& column,
                               const BlobRewrite& rewrite, const ArchiveNotice& notice) override;

private:
    ArchiveResult Told(const std::string& failure) const;

    Runner run_;
};

}  // namespace pelorin
