/*
 * Joins a KissLink to the core's LiveCapture: the link's bytes go through OnBytes into the
 * capture, a lost connection tells the capture a partial frame is gone, and the link's state
 * changes pass straight on. With a recording path, the capture hands each frame to Record, which
 * appends it to the recorder. The capture's clock is wall time in seconds and its source name is
 * the target's description.
 */
#include "link/LiveSession.h"

#include <QDateTime>

namespace pelorin::link {

// capture_ is declared before link_, so target.Describe() runs before the target is moved into the
// link.
LiveSession::LiveSession(TelemetryWorkspace& workspace, LinkTarget target, LiveSessionOptions options,
                         QObject* parent)
    : QObject(parent),
      workspace_(workspace),
      capture_(workspace, options.packetLogPath, [] { return QDateTime::currentSecsSinceEpoch(); },
               target.Describe().toStdString()),
      link_(std::move(target)) {
    if (!options.recordingPath.empty()) {
        recorder_ = std::make_unique<CaptureRecorder>(options.recordingPath);
        capture_.SetFrameRecorder(
            [this](std::string_view stamp, std::span<const std::uint8_t> frame) { Record(stamp, frame); });
    }
    connect(&link_, &KissLink::bytesReceived, this, &LiveSession::OnBytes);
    connect(&link_, &KissLink::connectionLost, this, [this] { capture_.ConnectionLost(); });
    connect(&link_, &KissLink::stateChanged, this, &LiveSession::stateChanged);
}

LiveSession::~LiveSession() = default;

// No recording counts as one that can start.
bool LiveSession::RecordingCanStart() { return recorder_ == nullptr || recorder_->CanStart(); }

QString LiveSession::RecordingAppendsText() const {
    if (recorder_ == nullptr || !recorder_->AppendsToEarlierPasses()) return {};
    return QStringLiteral("recording appends to the earlier passes in ") + QString::fromStdString(recorder_->Path());
}

void LiveSession::Start() {
    // The file itself is made when the first frame comes: a pass that never
    // delivers leaves no empty recording behind.
    if (!RecordingCanStart()) {
        // recorder_ is set here, since RecordingCanStart is true without one.
        emit recordingFailed(QString::fromStdString(recorder_->Failure().Text()));
    } else if (const QString appends = RecordingAppendsText(); !appends.isEmpty()) {
        emit recordingAppends(appends);
    }
    link_.Start();
}

void LiveSession::Stop() {
    link_.Stop();
    if (recorder_ != nullptr) recorder_->Close();
}

void LiveSession::OnBytes(const QByteArray& bytes) {
    // The store's count before and after the feed gives the new positions: 10 before and 13 after
    // emits recordsAppended(11, 13).
    const std::int32_t before = workspace_.Store.RecordCount();
    const std::int64_t framesBefore = capture_.Totals().frames;
    capture_.Feed({reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
    // Only a whole frame resets the retry delay; bytes of a frame in progress do not.
    if (capture_.Totals().frames > framesBefore) link_.FrameDelivered();
    const std::int32_t after = workspace_.Store.RecordCount();
    if (after > before) emit recordsAppended(before + 1, after);
    emit framesReceived(capture_.Totals().frames, capture_.Totals().records);
}

void LiveSession::Record(std::string_view stamp, std::span<const std::uint8_t> frame) {
    // recordingFailed goes out at the first failed append only, not again for every later frame.
    const bool wasOk = recorder_->Failure().Ok();
    if (!recorder_->Append(stamp, frame) && wasOk) {
        emit recordingFailed(QString::fromStdString(recorder_->Failure().Text()));
    }
}

}  // namespace pelorin::link
