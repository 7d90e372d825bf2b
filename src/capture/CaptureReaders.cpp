#include "capture/CaptureReaders.h"

#include <vector>

#include "capture/KissFileReader.h"
#include "capture/ServerLogReader.h"
#include "telemetry/InputFile.h"

namespace pelorin {

const std::vector<CaptureReader>& CaptureReaders() {
    static const std::vector<CaptureReader> readers{
        {"server-log", "Log Files (Text Files (*.log)", LooksLikeServerLog, ReadServerLog},
        {"kiss", "Log Files (*.kss)", LooksLikeKiss, ReadKissFile},
    };
    return readers;
}

const CaptureReader* FindCaptureReader(std::string_view name) {
    for (const CaptureReader& reader : CaptureReaders()) {
        if (reader.name == name) return &reader;
    }
    return nullptr;
}

const CaptureReader& KissCaptureReader() { return *FindCaptureReader("kiss"); }

const CaptureReader& ReaderForContent(std::span<const std::uint8_t> head) {
    for (const CaptureReader& reader : CaptureReaders()) {
        if (reader.looksLike(head)) return reader;
    }
    return KissCaptureReader();
}

const CaptureReader& ReaderForFile(const std::string& path) {
    InputFile input(path);
    std::vector<std::uint8_t> head(CaptureReader::kSniffLength);
    head.resize(input.Ok() ? input.Read(head) : 0);
    return ReaderForContent(head);
}

}  // namespace pelorin
