#include "archive/SqliteMigrationTarget.h"

#include <sqlite3.h>

#include "archive/SqliteStatement.h"

namespace pelorin {
namespace {

ArchiveResult Done(SqliteStatement& statement) {
    return statement.Step() == SQLITE_DONE ? ArchiveResult{} : ArchiveResult::Failed("cannot upgrade the archive");
}

}  // namespace

ArchiveResult SqliteMigrationTarget::Run(const std::string& sql) {
    SqliteStatement statement(database_, sql);
    return Done(statement);
}

ArchiveResult SqliteMigrationTarget::RunWithText(const std::string& sql, const std::string& text) {
    SqliteStatement statement(database_, sql);
    statement.Bind(1, std::string_view(text));
    return Done(statement);
}

ArchiveResult SqliteMigrationTarget::RunWithNumber(const std::string& sql, std::int64_t number) {
    SqliteStatement statement(database_, sql);
    statement.Bind(1, number);
    return Done(statement);
}

}  // namespace pelorin
