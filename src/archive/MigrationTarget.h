#pragma once

#include <cstdint>
#include <string>

#include "archive/ArchiveTypes.h"

namespace pelorin {

// What a back end gives the migration steps: statements run in the
// transaction the back end holds for the whole migration, each in the
// dialect both back ends share, with $1 bound where a value is given.
class MigrationTarget {
public:
    virtual ~MigrationTarget() = default;
    virtual ArchiveResult Run(const std::string& sql) = 0;
    virtual ArchiveResult RunWithText(const std::string& sql, const std::string& text) = 0;
    virtual ArchiveResult RunWithNumber(const std::string& sql, std::int64_t number) = 0;
};

}  // namespace pelorin
