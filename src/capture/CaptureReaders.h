#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/CaptureReader.h"

namespace pelorin {

// Every kind of input the program reads, in the order their content is
// tried; a new kind is one reader file and one line in CaptureReaders.cpp.
const std::vector<CaptureReader>& CaptureReaders();

// The reader of that name; nullptr when there is none.
const CaptureReader* FindCaptureReader(std::string_view name);

// The KISS capture reader: what "Open KISS File" and the tool use unless
// told otherwise.
const CaptureReader& KissCaptureReader();

// The first reader whose content test the first bytes pass; the KISS
// reader when none does.
const CaptureReader& ReaderForContent(std::span<const std::uint8_t> head);

// The same for a file's first bytes; the KISS reader when it cannot be read.
const CaptureReader& ReaderForFile(const std::string& path);

}  // namespace pelorin
