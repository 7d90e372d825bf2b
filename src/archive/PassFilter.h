#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/ArchiveQueries.h"

namespace pelorin {

// Which passes the pass list shows, from what the user typed: a first and
// a last date (UTC; "YYYY-MM-DD" is the whole day, a time may follow) and a
// part of a station's name. An empty text filters nothing, and so does a
// date not yet typed whole.
class PassFilter {
public:
    // False where the text is no date (it then filters nothing).
    bool SetFrom(std::string_view text);
    bool SetTo(std::string_view text);
    // Any case.
    void SetStation(std::string_view part);

    // A pass that overlaps the dates and was received by a matching station.
    bool Matches(const PassSummary& pass) const;

private:
    std::optional<std::int64_t> fromMs_;
    std::optional<std::int64_t> toMs_;
    std::string station_;
};

}  // namespace pelorin
