/*
 * Builds the benchmark frames from synthesized telemetry frames. ArchiveFrames fills each payload
 * from byte 8 with one random generator seeded from `first`; DriftingArchiveFrames instead writes
 * the fields of a DriftingRun, which is reseeded at every run boundary and stepped once per frame.
 * Both pass each frame through ToArchiveFrame, which stamps its number, decodes its values and
 * adds one reception. Because only the drifting path replays its generator from the run's start,
 * only it gives frame n the same payload whatever `first` is.
 */
#include "BenchArchiveFrames.h"

#include <array>

#include "archive/FrameValues.h"
#include "synth/CaptureSynth.h"

namespace pelorin::bench {
namespace {

// Frame n's archive form: its bytes (frame 0..3 of the payload carry n, so
// frames stay distinct), values and one reception.
ArchiveFrame ToArchiveFrame(synth::TelemetryFrame& telemetry, std::size_t n) {
    // Stations rotate with n % 3, so frame 4 goes to the second one.
    static constexpr const char* kStations[] = {"QK3WN", "QA0DLO", "QH2BNR"};
    // Payload bytes 0..3 take n after the caller's fields are written, so these four bytes alone
    // keep frames distinct; neither caller writes there.
    const synth::Bytes bytes = telemetry.U32(0, static_cast<std::uint32_t>(n)).Build();
    ArchiveFrame frame;
    // The archive form keeps every byte of the built frame but the first.
    frame.bytes.assign(bytes.begin() + 1, bytes.end());
    frame.telemetry = frame.decoded = true;
    // Values come from decoding the bytes, so they agree with the payload rather than being drawn
    // separately.
    frame.values = DecodeFrameValues(frame.bytes);
    // One second per frame: frame 3 is received kArchiveFramesStartMs + 3000.
    frame.receptions.push_back({kArchiveFramesStartMs + static_cast<std::int64_t>(n) * 1000, kStations[n % 3],
                                ReceptionOrigin::CaptureFile, "mission.kss"});
    return frame;
}

// Counter counts up and wraps, Flag holds one of 0..3 and rarely changes, Drifting walks by small
// steps within its byte range.
enum class FieldKind { Drifting, Flag, Counter };

// A payload field (1 or 2 bytes, big-endian) and how it moves.
struct DriftingField {
    // Offset handed to TelemetryFrame::Byte or U16.
    std::size_t payloadIndex;
    std::size_t bytes;
    FieldKind kind;
};

// The payload's decoded fields: the packet number, the flags and modes
// (resets, attitude status, mode, last command, matrix flag, polarity), the
// analog bytes, the quaternion bytes and the 16-bit attitude, field and
// current fields.
std::vector<DriftingField> DriftingFields() {
    // Bytes 7 and 8 and anything past 82 are never written by a run; the fields total 62.
    std::vector<DriftingField> fields{{4, 2, FieldKind::Counter}, {6, 1, FieldKind::Flag}};
    for (std::size_t index = 9; index <= 11; ++index) fields.push_back({index, 1, FieldKind::Flag});
    for (std::size_t index = 12; index <= 35; ++index) fields.push_back({index, 1, FieldKind::Drifting});
    for (std::size_t index = 36; index <= 38; ++index) fields.push_back({index, 1, FieldKind::Flag});
    for (std::size_t index = 39; index <= 54; ++index) fields.push_back({index, 1, FieldKind::Drifting});
    // Fourteen 2-byte fields, 55/56 through 81/82.
    for (std::size_t index = 55; index <= 81; index += 2) fields.push_back({index, 2, FieldKind::Drifting});
    return fields;
}

// Every field's value at the start of a run, then its steps from frame to frame.
class DriftingRun {
public:
    // The seed depends only on the run index, so a run's start values never depend on which call
    // builds it. Flags start in 0..3, other fields anywhere in 0..top.
    explicit DriftingRun(std::size_t run) : random_(static_cast<std::uint32_t>(run * 2654435761U + 7)) {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const std::uint32_t top = fields_[i].bytes == 1 ? 0xFF : 0xFFFF;
            values_[i] = fields_[i].kind == FieldKind::Flag ? random_.Next() % 4 : random_.Next() % (top + 1);
        }
    }

    // Every field consumes one draw per step whatever its kind, and a changing flag one more, so
    // the sequence stays tied to the step count.
    void Step() {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const std::uint32_t top = fields_[i].bytes == 1 ? 0xFF : 0xFFFF;
            std::uint32_t& value = values_[i];
            const std::uint32_t draw = random_.Next();
            switch (fields_[i].kind) {
                // A 2-byte counter at 0xFFFF wraps to 0.
                case FieldKind::Counter: value = (value + 1) & top; break;
                case FieldKind::Flag:
                    // About one step in 2000 redraws the flag; the new value may equal the old.
                    if (draw % 2000 == 0) value = random_.Next() % 4;
                    break;
                case FieldKind::Drifting: {
                    // Mostly still or a count either way, now and then two.
                    static constexpr int kSteps[16] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, -1, -1, -1, -1, 2, -2};
                    // Out of 16 draws, 6 keep the value, 4 add one, 4 subtract one, and one each
                    // moves by two.
                    const int next = static_cast<int>(value) + kSteps[draw % 16];
                    // A step that would leave 0..top is dropped, not clamped: at 0 a -1 step
                    // leaves 0.
                    if (next >= 0 && next <= static_cast<int>(top)) value = static_cast<std::uint32_t>(next);
                    break;
                }
            }
        }
    }

    void Write(synth::TelemetryFrame& telemetry) const {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].bytes == 1) {
                telemetry.Byte(fields_[i].payloadIndex, static_cast<std::uint8_t>(values_[i]));
            } else {
                telemetry.U16(fields_[i].payloadIndex, static_cast<std::uint16_t>(values_[i]));
            }
        }
    }

private:
    std::vector<DriftingField> fields_ = DriftingFields();
    // Must stay declared after fields_, since members initialize in declaration order and this
    // sizes from fields_.
    std::vector<std::uint32_t> values_ = std::vector<std::uint32_t>(fields_.size());
    synth::Random random_;
};

}  // namespace

std::vector<ArchiveFrame> ArchiveFrames(std::size_t first, std::size_t count) {
    std::vector<ArchiveFrame> frames;
    frames.reserve(count);
    synth::Random random(static_cast<std::uint32_t>(first + 1));
    for (std::size_t i = 0; i < count; ++i) {
        synth::TelemetryFrame telemetry;
        // Bytes 0..3 are overwritten with n in ToArchiveFrame; bytes 4..7 are not set here.
        for (std::size_t byte = 8; byte < synth::TelemetryFrame::kPayloadLength; ++byte) {
            telemetry.Byte(byte, static_cast<std::uint8_t>(random.Next()));
        }
        frames.push_back(ToArchiveFrame(telemetry, first + i));
    }
    return frames;
}

std::vector<ArchiveFrame> DriftingArchiveFrames(std::size_t first, std::size_t count) {
    std::vector<ArchiveFrame> frames;
    frames.reserve(count);
    // Starts at the run holding `first` and replays steps up to it: first 5000 with runs of 4096
    // starts at 4096, steps through 4999 unseen, and emits from 5000.
    std::size_t n = first - first % kDriftingRunLength;
    // DriftingRun has no default constructor; the loop rebuilds it at every boundary, this first n
    // included.
    DriftingRun run(n / kDriftingRunLength);
    for (; n < first + count; ++n) {
        if (n % kDriftingRunLength == 0) {
            run = DriftingRun(n / kDriftingRunLength);
        } else {
            run.Step();
        }
        // Frames before `first` only advance the run; with count 0 nothing is emitted.
        if (n < first) continue;
        synth::TelemetryFrame telemetry;
        run.Write(telemetry);
        frames.push_back(ToArchiveFrame(telemetry, n));
    }
    return frames;
}

}  // namespace pelorin::bench
