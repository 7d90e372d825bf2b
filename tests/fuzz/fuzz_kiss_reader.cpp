// Feeds arbitrary bytes, cut into arbitrary chunks, through the KISS
// deframer and the frame dispatcher.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "capture/FrameDispatcher.h"
#include "capture/KissDeframer.h"

namespace {

using namespace pelorin;

// Checks around every frame that no record comes from a short frame.
class CheckingSink : public KissFrameSink {
public:
    CheckingSink(FrameDispatcher& dispatcher, const RecordStore& store) : dispatcher_(dispatcher), store_(store) {}
    std::size_t BytesToKeep(std::span<const std::uint8_t> head) override {
        FUZZ_CHECK(head.size() == KissDeframer::kDecisionLength);
        return dispatcher_.BytesToKeep(head);
    }
    void OnFrame(const KissFrame& frame) override {
        FUZZ_CHECK(frame.bytes.size() <= frame.length);
        const std::int32_t before = store_.RecordCount();
        dispatcher_.OnFrame(frame);
        const std::int32_t after = store_.RecordCount();
        FUZZ_CHECK(after == before || (after == before + 1 && frame.length >= FrameDecoder::kShortestDecodedFrameLength &&
                                       frame.bytes.size() == std::min(frame.length, KissDeframer::kMaxKeptLength)));
    }

private:
    FrameDispatcher& dispatcher_;
    const RecordStore& store_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TelemetryWorkspace workspace;
    workspace.Store.Reset();
    pelorin::ClearDump(workspace.Shared);
    LoadReport report;
    PacketLog noLog("");
    FrameDecoder decoder(workspace, noLog, report);
    FrameDispatcher dispatcher(workspace, decoder, report);
    FileReport& file = report.BeginFile("fuzz");
    dispatcher.BeginFile(file);
    CheckingSink sink(dispatcher, workspace.Store);
    KissDeframer deframer(sink);
    // The first byte chooses the chunk size, so chunk boundaries get fuzzed too.
    const std::size_t chunk = size > 0 ? data[0] % 64 + 1 : 1;
    for (std::size_t offset = 0; offset < size; offset += chunk) {
        deframer.Feed(std::span(data + offset, std::min(chunk, size - offset)));
    }
    deframer.Finish();
    FUZZ_CHECK(file.records == workspace.Store.RecordCount());
    // The hex of the bytes up to the source's call sign, each with a space:
    // a frame shorter has no source, so it is no telemetry frame.
    fuzz::CheckRecordsAgainstDump(workspace, file, FrameDispatcher::kAddressedFrameLength * 3);
    return 0;
}
