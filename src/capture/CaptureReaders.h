#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture/CaptureReader.h"

namespace pelorin {

// Every kind of input the program reads; a new kind is one reader file and
// one line in CaptureReaders.cpp. Their order never decides what a file is.
const std::vector<CaptureReader>& CaptureReaders();

// The reader of that name; nullptr when there is none.
const CaptureReader* FindCaptureReader(std::string_view name);

// The KISS capture reader: what "Open KISS File" and the tool use unless
// told otherwise.
const CaptureReader& KissCaptureReader();

// The reader whose content test the file fits best (see ContentFit); the
// KISS reader when none fits, which tells a file of text apart from a
// capture without frames.
const CaptureReader& ReaderForFile(const std::string& path);

}  // namespace pelorin
