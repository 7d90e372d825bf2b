#pragma once

#include <string>

#include "app/DecodeOptions.h"

namespace pelorin {

// Where the options' archive is: --archive, else PELORIN_ARCHIVE, else
// archive.sqlite where the packet log goes by default; empty, with the
// reason in `error`, where there is no such place.
std::string ArchiveLocationOf(const DecodeOptions& options, std::string& error);

// This machine's name, for receptions whose station is not named.
std::string ThisStationName();

}  // namespace pelorin
