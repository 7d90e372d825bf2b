#pragma once

#include <functional>

#include "archive/MigrationTarget.h"

namespace pelorin {

class PostgresParams;

// The migration's statements on a PostgreSQL connection, in the transaction
// its archive began, through the archive's own way of running them.
class PostgresMigrationTarget : public MigrationTarget {
public:
    // Runs a statement; the server's words where it failed, else nothing.
    using Runner = std::function<std::string(const std::string& sql, const PostgresParams& params)>;
    explicit PostgresMigrationTarget(Runner run) : run_(std::move(run)) {}

    ArchiveResult Run(const std::string& sql) override;
    ArchiveResult RunWithText(const std::string& sql, const std::string& text) override;
    ArchiveResult RunWithNumber(const std::string& sql, std::int64_t number) override;

private:
    ArchiveResult Told(const std::string& failure) const;

    Runner run_;
};

}  // namespace pelorin
