#pragma once

#include "server/ArchiveReaders.h"
#include "server/HttpServer.h"

namespace pelorin {

// The server's reads of the mission, as JSON: the passes of a time range,
// and one channel over one (min/max buckets while the records outnumber
// the points asked for, else the records).
class MissionReads {
public:
    explicit MissionReads(ArchiveReaders& readers) : readers_(readers) {}

    // GET /api/passes?from=&to=&station=&gap= (gap in minutes): one JSON
    // object a line, as pelorin-decode --passes --json writes them.
    HttpAnswer Passes(const HttpRequest& request);
    // GET /api/channels/N?from=&to=&points=
    HttpAnswer Channel(const HttpRequest& request, std::string_view number);
    // GET /api/health: 200 while the archive answers a read, 503 when not.
    HttpAnswer Health();

private:
    ArchiveReaders& readers_;
};

}  // namespace pelorin
