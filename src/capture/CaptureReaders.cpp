/*
 * Builds the fixed list of input readers once. It finds a reader by name, or by which content test
 * fits a file best.
 */
#include "capture/CaptureReaders.h"

#include <vector>

#include "capture/HexLinesReader.h"
#include "capture/KissFileReader.h"
#include "capture/SatnogsCsvReader.h"
#include "capture/SatnogsJsonReader.h"
#include "capture/ServerLogReader.h"

namespace pelorin {

const std::vector<CaptureReader>& CaptureReaders() {
    // A function-local static is built on first use and shared by every caller after that.
    static const std::vector<CaptureReader> readers{
        {"kiss", "Log Files (*.kss)", LooksLikeKiss, ReadKissFile},
        {"server-log", "Server logs (*.log)", LooksLikeServerLog, ReadServerLog},
        {"satnogs-json", "SatNOGS DB API frames (*.json *.jsonl)", LooksLikeSatnogsJson, ReadSatnogsJson},
        {"satnogs-csv", "SatNOGS DB exports (*.csv)", LooksLikeSatnogsCsv, ReadSatnogsCsv},
        {"hex-lines", "Hex frames (*.txt)", LooksLikeHexLines, ReadHexLines},
    };
    return readers;
}

const CaptureReader* FindCaptureReader(std::string_view name) {
    for (const CaptureReader& reader : CaptureReaders()) {
        if (reader.name == name) return &reader;
    }
    return nullptr;
}

// "kiss" is an entry of the list, so the lookup here never returns null.
const CaptureReader& KissCaptureReader() { return *FindCaptureReader("kiss"); }

const CaptureReader& ReaderForFile(const std::string& path) {
    const CaptureReader* best = nullptr;
    ContentFit bestFit;
    for (const CaptureReader& reader : CaptureReaders()) {
        const auto fit = reader.looksLike(path);
        if (fit && (best == nullptr || Outranks(*fit, bestFit))) {
            best = &reader;
            bestFit = *fit;
        }
    }
    return best != nullptr ? *best : KissCaptureReader();
}

}  // namespace pelorin
