#include "archive/OpenArchive.h"

#include <algorithm>

#include "archive/ServerArchive.h"
#include "archive/SqliteArchive.h"

namespace pelorin {
namespace {

// The URI's query without its "password=" parameters.
std::string QueryWithoutPassword(const std::string& query) {
    // Parameters are split on '&' and rebuilt without the password ones: "a=1&password=x&b=2"
    // gives "a=1&b=2".
    std::string kept;
    std::size_t start = 0;
    // The <= bound lets the last parameter, which no '&' follows, be read; empty parameters from
    // doubled '&' are dropped.
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string parameter = query.substr(start, end - start);
        if (!parameter.empty() && !parameter.starts_with("password=")) {
            kept += (kept.empty() ? "" : "&") + parameter;
        }
        start = end + 1;
    }
    return kept;
}

std::string UriWithoutPassword(const std::string& uri) {
    // Only reached for locations IsServerArchive accepted, so "://" is present.
    const std::size_t authority = uri.find("://") + 3;
    const std::size_t authorityEnd = std::min(uri.find_first_of("/?", authority), uri.size());
    std::string result = uri.substr(0, authority);
    // rfind from the authority's end takes its last '@', so an '@' inside the user information
    // stays in it; the >= check keeps an '@' before the authority from counting.
    const std::size_t at = uri.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= authority) {
        const std::string userInfo = uri.substr(authority, at - authority);
        // Everything after the first ':' of the user information is dropped: "user:pw@host" keeps
        // "user@host".
        result += userInfo.substr(0, userInfo.find(':')) + uri.substr(at, authorityEnd - at);
    } else {
        result += uri.substr(authority, authorityEnd - authority);
    }
    const std::size_t question = uri.find('?', authorityEnd);
    // The path, up to any query, is copied unchanged.
    result += uri.substr(authorityEnd, std::min(question, uri.size()) - authorityEnd);
    if (question == std::string::npos) return result;
    const std::string query = QueryWithoutPassword(uri.substr(question + 1));
    // A query left empty once the passwords are out leaves no trailing '?'.
    return query.empty() ? result : result + "?" + query;
}

}  // namespace

bool IsServerArchive(const std::string& location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::unique_ptr<MissionArchive> OpenMissionArchive(const std::string& location, ArchiveResult& result,
                                                   const std::string& password, ArchiveUse use,
                                                   const ArchiveNotice& notice) {
    if (IsServerArchive(location)) return OpenServerArchive(location, result, password, use, notice);
    return SqliteArchive::Open(location, result, use, notice);
}

std::string AddressWithoutPassword(const std::string& location) {
    return IsServerArchive(location) ? UriWithoutPassword(location) : location;
}

}  // namespace pelorin
