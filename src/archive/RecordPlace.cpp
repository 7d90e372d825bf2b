/*
 * Orders record places for reading by time and joins a record's station names once each.
 */
#include "archive/RecordPlace.h"

#include <algorithm>

namespace pelorin {

void SortRecordPlaces(std::vector<RecordPlace>& places) {
    const auto before = [](const RecordPlace& a, const RecordPlace& b) {
        const bool aTimed = a.timeMs != kNoArchiveTime;
        const bool bTimed = b.timeMs != kNoArchiveTime;
        // Timed places come before untimed ones; untimed ones all share kNoArchiveTime and fall
        // through to the record number.
        if (aTimed != bTimed) return aTimed;
        if (a.timeMs != b.timeMs) return a.timeMs < b.timeMs;
        // With the record number as the last key the order is total, so the unstable std::sort
        // still keeps equal times in arrival order.
        return a.record < b.record;
    };
    // Records mostly come in time order already.
    if (!std::is_sorted(places.begin(), places.end(), before)) std::sort(places.begin(), places.end(), before);
}

// seen points into names, which outlives the loop. For example, "A", "", "B", "A" give "A; B" and
// a count of 2.
void JoinStations(const std::vector<std::string>& names, ArchivedRecord& record) {
    record.stations.clear();
    record.stationCount = 0;
    std::vector<const std::string*> seen;
    for (const std::string& name : names) {
        if (name.empty() ||
            std::any_of(seen.begin(), seen.end(), [&](const std::string* other) { return *other == name; })) continue;
        seen.push_back(&name);
        if (!record.stations.empty()) record.stations += "; ";
        record.stations += name;
        ++record.stationCount;
    }
}

}  // namespace pelorin
