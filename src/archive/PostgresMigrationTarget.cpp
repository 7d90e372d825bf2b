#include "archive/PostgresMigrationTarget.h"

#include "archive/PostgresParams.h"

namespace pelorin {

ArchiveResult PostgresMigrationTarget::Told(const std::string& failure) const {
    return failure.empty() ? ArchiveResult{} : ArchiveResult::Failed(failure);
}

ArchiveResult PostgresMigrationTarget::Run(const std::string& sql) { return Told(run_(sql, PostgresParams())); }

ArchiveResult PostgresMigrationTarget::RunWithText(const std::string& sql, const std::string& text) {
    return Told(run_(sql, PostgresParams().Text(text)));
}

ArchiveResult PostgresMigrationTarget::RunWithNumber(const std::string& sql, std::int64_t number) {
    return Told(run_(sql, PostgresParams().Int64(number)));
}

}  // namespace pelorin
