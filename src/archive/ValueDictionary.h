#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelorin {

// The distinct bit patterns of a block of values, in the order of the
// values they are (so that a value that drifts has an index that drifts),
// and each value's index among them.
class ValueDictionary {
public:
    // None when the values have more than `maxEntries` distinct bit
    // patterns: the search stops there, as such a dictionary would not pay.
    static std::optional<ValueDictionary> Make(std::span<const double> values, std::size_t maxEntries);

    // Ascending by value; NaNs by their bits, the negative ones first and
    // the positive ones last.
    std::span<const std::uint64_t> Entries() const { return entries_; }
    std::span<const std::int64_t> Indexes() const { return indexes_; }

private:
    std::vector<std::uint64_t> entries_;
    std::vector<std::int64_t> indexes_;
};

}  // namespace pelorin
