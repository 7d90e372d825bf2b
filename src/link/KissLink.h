#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "link/LinkTarget.h"

class QIODevice;

namespace pelorin::link {

// A connection to a TNC that stays up for hours: it connects, hands on the
// bytes as they arrive, and when the connection is refused or lost, or the
// device unplugged, tries again by itself after 1 s, doubling up to 30 s,
// until Stop(). The delay starts at 1 s again once a connection has
// delivered a frame. No idle timeout: passes are hours apart. Driven by the event
// loop only, so an idle link costs no CPU.
class KissLink : public QObject {
    Q_OBJECT

public:
    enum class State { Stopped, Connecting, Connected, Retrying };
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLongestRetryMs = 30000;

    explicit KissLink(LinkTarget target, QObject* parent = nullptr);
    ~KissLink() override;

    void Start();
    void Stop();
    // A whole frame came over the connection: it works, so a loss from now
    // on is retried after 1 s again.
    void FrameDelivered();

    State CurrentState() const { return state_; }
    const LinkTarget& Target() const { return target_; }
    // The delay before the next try, while retrying.
    int RetryDelayMs() const { return retryDelayMs_; }

signals:
    void bytesReceived(const QByteArray& bytes);
    // The connection ended; bytes of a frame in progress will never complete.
    void connectionLost();
    // Every change of state, with a line for the user ("connected to …",
    // "retrying in 8 s: Connection refused").
    void stateChanged(State state, const QString& description);

private:
    void Connect();
    void OnConnected();
    void OnReadyRead();
    void OnFailure(const QString& reason);
    void SetState(State state, const QString& description);
    void DropDevice();

    LinkTarget target_;
    QPointer<QIODevice> device_;
    QTimer retryTimer_;
    State state_ = State::Stopped;
    int retryDelayMs_ = kFirstRetryMs;
};

}  // namespace pelorin::link
