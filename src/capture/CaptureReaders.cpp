#include "capture/CaptureReaders.h"

#include <vector>

#include "capture/HexLinesReader.h"
#include "capture/KissFileReader.h"
#include "capture/SatnogsCsvReader.h"
#include "capture/SatnogsJsonReader.h"
#include "capture/ServerLogReader.h"
#include "telemetry/InputFile.h"

namespace pelorin {

const std::vector<CaptureReader>& CaptureReaders() {
    static const std::vector<CaptureReader> readers{
        // Network exports first: each content test is strict, and a server
        // log's lines could pass for hex lines but for what they hold.
        {"satnogs-json", "SatNOGS DB API frames (*.json *.jsonl)", LooksLikeSatnogsJson, ReadSatnogsJson},
        {"satnogs-csv", "SatNOGS DB exports (*.csv)", LooksLikeSatnogsCsv, ReadSatnogsCsv},
        {"hex-lines", "Hex frames (*.txt)", LooksLikeHexLines, ReadHexLines},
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
