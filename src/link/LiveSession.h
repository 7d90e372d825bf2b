#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "capture/LiveCapture.h"
#include "link/KissLink.h"
#include "output/CaptureRecorder.h"
#include "telemetry/TelemetryWorkspace.h"

namespace pelorin::link {

struct LiveSessionOptions {
    // Empty: no packet log.
    std::string packetLogPath;
    // Empty: no recording.
    std::string recordingPath;
};

// A live pass: the link's bytes go to the core's live capture, which decodes
// them into the caller's workspace, and every frame is appended to the
// recording as it arrives. Says what the views need to follow: records
// appended, frame counts, the link's state.
class LiveSession : public QObject {
    Q_OBJECT

public:
    LiveSession(TelemetryWorkspace& workspace, LinkTarget target, LiveSessionOptions options,
                QObject* parent = nullptr);
    ~LiveSession() override;

    // Starts the link. A recording that cannot be made is told by
    // recordingFailed and the pass goes on unrecorded; one that goes on an
    // earlier file is told by recordingAppends.
    void Start();
    void Stop();
    // Whether the recording can be made (true without one); when not,
    // Recorder()->Failure() says why. The file is not made yet.
    bool RecordingCanStart();
    // "recording appends to the earlier passes in PATH" when the recording
    // file holds earlier passes; empty otherwise.
    QString RecordingAppendsText() const;

    LiveCapture& Capture() { return capture_; }
    const LiveCapture& Capture() const { return capture_; }
    KissLink& Link() { return link_; }
    // Empty without a recording.
    const CaptureRecorder* Recorder() const { return recorder_.get(); }

signals:
    // Store positions first to last were filled by the bytes just received.
    void recordsAppended(int first, int last);
    void framesReceived(qint64 frames, qint64 records);
    void stateChanged(pelorin::link::KissLink::State state, const QString& description);
    // The recording could not be written; the pass goes on unrecorded.
    void recordingFailed(const QString& reason);
    // The recording goes on a file that holds earlier passes: a line for
    // the user (RecordingAppendsText()).
    void recordingAppends(const QString& text);

private:
    void OnBytes(const QByteArray& bytes);
    void Record(std::string_view stamp, std::span<const std::uint8_t> frame);

    TelemetryWorkspace& workspace_;
    LiveCapture capture_;
    KissLink link_;
    std::unique_ptr<CaptureRecorder> recorder_;
};

}  // namespace pelorin::link
