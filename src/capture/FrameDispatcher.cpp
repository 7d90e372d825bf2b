#include "capture/FrameDispatcher.h"

#include <array>
#include <filesystem>

#include "telemetry/FrameDump.h"
#include "telemetry/TextHelpers.h"

namespace pelorin {
namespace {

constexpr std::size_t kSourceOffset = FrameDispatcher::kSourceOffset;
constexpr std::size_t kCallSignLength = 6;
static_assert(kSourceOffset + kCallSignLength == FrameDispatcher::kAddressedFrameLength);
// The deframer asks which bytes to keep with a head that holds the source.
static_assert(FrameDispatcher::kAddressedFrameLength <= KissDeframer::kDecisionLength);

bool IsTelemetrySource(std::span<const std::uint8_t> frame) {
    if (frame.size() < FrameDispatcher::kAddressedFrameLength || frame[0] == kKissTimestampCommand) {
        return false;
    }
    char characters[kCallSignLength];
    return SourceCallSignView(frame.subspan(kSourceOffset, kCallSignLength), characters) == kTelemetrySource;
}

// A byte halved, a half to the even neighbour: one look-up per address byte.
constexpr std::array<char, 256> kHalvedBytes = [] {
    std::array<char, 256> halves{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned half = byte >> 1;
        if ((byte & 1) != 0 && (half & 1) != 0) ++half;
        halves[byte] = static_cast<char>(half);
    }
    return halves;
}();

// Eight bytes are a binary stamp only when they cannot be text: any
// millisecond time before the year 10889 begins with two zero bytes.
bool IsBinaryTimestamp(std::span<const std::uint8_t> dataBytes) {
    return dataBytes.size() == FrameDispatcher::kBinaryTimestampLength - 1 && dataBytes[0] == 0 &&
           dataBytes[1] == 0;
}

std::string BinaryTimestamp(std::span<const std::uint8_t> dataBytes) {
    std::uint64_t milliseconds = 0;
    for (const std::uint8_t byte : dataBytes) {
        milliseconds = milliseconds << 8 | byte;
    }
    return FormatUtcDateTime(static_cast<std::int64_t>(milliseconds / 1000));
}

}  // namespace

std::string SourceCallSign(std::span<const std::uint8_t> addressBytes) {
    char characters[kCallSignLength];
    return std::string(SourceCallSignView(addressBytes, characters));
}

std::string_view SourceCallSignView(std::span<const std::uint8_t> addressBytes, char (&characters)[6]) {
    const std::size_t length = std::min(addressBytes.size(), kCallSignLength);
    for (std::size_t i = 0; i < length; ++i) {
        characters[i] = kHalvedBytes[addressBytes[i]];
    }
    return Trim(std::string_view(characters, length), kSpaces);
}

void CountDecodeOutcome(DecodeOutcome outcome, FileReport& file) {
    switch (outcome) {
        case DecodeOutcome::Decoded:
            ++file.records;
            break;
        case DecodeOutcome::TooShort:
            ++file.shortTelemetryFrames;
            break;
        case DecodeOutcome::StoreFull:
            ++file.storeFullFrames;
            break;
    }
}

FrameDispatcher::FrameDispatcher(TelemetryWorkspace& workspace, FrameDecoder& decoder, LoadReport& report)
    : workspace_(workspace), decoder_(decoder), report_(report) {}

std::size_t FrameDispatcher::BytesToKeep(std::span<const std::uint8_t> head) {
    if (head[0] == kKissTimestampCommand) return KissDeframer::kHeadLength;
    // Of other stations' frames only the address is read, unless they are kept.
    if (observer_ != nullptr && observer_->WantsOtherStations()) return KissDeframer::kMaxKeptLength;
    return IsTelemetrySource(head) ? KissDeframer::kMaxKeptLength : kAddressedFrameLength;
}

void FrameDispatcher::BeginFile(FileReport& file) {
    file_ = &file;
    fileName_ = std::filesystem::path(file.path).filename().string();
}

void FrameDispatcher::TakeFrame(const ReceivedFrame& frame) {
    ++file_->frames;
    if (frame.timestamp) {
        // An empty stamp of a network frame says it has no time: not one more stamp.
        if (frame.form != FrameForm::Network || !frame.timestamp->empty()) ++file_->timestamps;
        workspace_.Shared.FrameTimestamp = *frame.timestamp;
    }
    if (frame.length == 0) {
        ++file_->emptyFrames;
        return;
    }
    if (frame.form == FrameForm::Kiss && frame.bytes[0] == kKissTimestampCommand) {
        TakeTimestamp(frame);
    } else {
        file_->NoteStampableFrame();
        TakeDataFrame(frame);
    }
}

void FrameDispatcher::TakeTimestamp(const ReceivedFrame& frame) {
    file_->NoteTimestampFrame();
    const auto data = frame.bytes.subspan(1);
    if (IsBinaryTimestamp(data)) {
        workspace_.Shared.FrameTimestamp = BinaryTimestamp(data);
        return;
    }
    const auto text = data.first(std::min(data.size(), kTimestampTextLength));
    workspace_.Shared.FrameTimestamp.assign(text.begin(), text.end());
}

void FrameDispatcher::TakeDataFrame(const ReceivedFrame& frame) {
    if (frame.length < kAddressedFrameLength) {
        ++file_->shortDataFrames;
        return;
    }
    char characters[kCallSignLength];
    const std::string_view callSign = SourceCallSignView(frame.bytes.subspan(kSourceOffset, kCallSignLength), characters);
    report_.CountCallSign(callSign);
    if (!IsTelemetry(frame, callSign)) {
        if (observer_ != nullptr) Observe(frame, callSign, false, nullptr);
        return;
    }
    // Only the decoder reads the buffer: other frames need not pass through it.
    workspace_.Buffer.Store(frame.bytes);
    workspace_.Buffer.SetFrameLength(frame.length);
    // Once the dump is full its lines only count frames: none is made.
    if (decoder_.KeepsDump() && workspace_.Shared.DumpFramesLeftOut == 0) MakeHexLine(frame);
    NameSource(frame);
    const DecodeOutcome outcome = decoder_.DecodeTelemetryFrame(frame.bytes, frame.length);
    CountDecodeOutcome(outcome, *file_);
    if (observer_ != nullptr) {
        Observe(frame, callSign, true, outcome == DecodeOutcome::Decoded ? &decoder_.LastRecord() : nullptr);
    }
}

void FrameDispatcher::NameSource(const ReceivedFrame& frame) {
    // A record names its stations as one text, "; " between them: for the
    // table's source cell and the window, never to be split again.
    std::string& source = workspace_.Shared.FrameSource;
    std::int32_t& named = workspace_.Shared.FrameStations;
    source.clear();
    named = 0;
    for (const StationReception& reception : frame.stations) {
        if (reception.station.empty()) continue;
        if (named++ > 0) source += "; ";
        source += reception.station;
    }
    if (named == 0) source = frame.source.empty() ? std::string_view(fileName_) : frame.source;
}

void FrameDispatcher::Observe(const ReceivedFrame& frame, std::string_view callSign, bool telemetry,
                              const TelemetryRecord* record) {
    observer_->OnDataFrame({frame, callSign, workspace_.Shared.FrameTimestamp, fileName_, telemetry, record,
                            workspace_.Buffer});
}

bool FrameDispatcher::IsTelemetry(const ReceivedFrame& frame, std::string_view callSign) const {
    switch (frame.form) {
        case FrameForm::Kiss:
        case FrameForm::Network:
            return callSign == kTelemetrySource;
        case FrameForm::ServerLogTelemetry:
            return true;
        case FrameForm::ServerLogOther:
            return false;
    }
    return false;
}

void FrameDispatcher::MakeHexLine(const ReceivedFrame& frame) {
    std::string& hexLine = workspace_.Shared.FrameHexLine;
    hexLine.clear();
    const auto shown = frame.bytes.first(std::min(frame.bytes.size(), FrameBuffer::kSize));
    if (frame.form == FrameForm::Kiss || frame.form == FrameForm::Network) {
        AppendHexWithSpaces(hexLine, shown);
    } else {
        // A server-log line: "C0", then each byte after the command byte
        // with a space before it.
        hexLine = "C0";
        for (const std::uint8_t byte : shown.subspan(1)) {
            hexLine += ' ';
            hexLine += HexByte(byte);
        }
    }
    if (frame.length > FrameBuffer::kSize) {
        AppendCutMarker(hexLine, frame.length);
    }
}

}  // namespace pelorin
