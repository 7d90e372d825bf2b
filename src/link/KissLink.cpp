/*
 * Keeps one TCP socket or serial port open to a TNC and passes its bytes on as bytesReceived; any
 * failure drops the device and arms a single-shot timer that runs Connect again. Connect drops the
 * old device first, so at most one exists at a time. The state field gates OnFailure: while
 * Stopped or Retrying it does nothing, so one loss schedules one retry. The delay doubles with
 * each failure, from 1000 ms up to 30000 ms, and falls back to 1000 ms only through Start or
 * FrameDelivered.
 */
#include "link/KissLink.h"

#include <QSerialPort>
#include <QTcpSocket>

namespace pelorin::link {

KissLink::KissLink(LinkTarget target, QObject* parent) : QObject(parent), target_(std::move(target)) {
    retryTimer_.setSingleShot(true);
    // Each retry builds a fresh device rather than reopening the old one.
    connect(&retryTimer_, &QTimer::timeout, this, &KissLink::Connect);
}

KissLink::~KissLink() { DropDevice(); }

void KissLink::Start() {
    retryDelayMs_ = kFirstRetryMs;
    Connect();
}

void KissLink::Stop() {
    retryTimer_.stop();
    // connectionLost goes out only when a connection existed, so listeners discard a half-received
    // frame only then.
    const bool wasConnected = state_ == State::Connected;
    DropDevice();
    if (wasConnected) emit connectionLost();
    SetState(State::Stopped, QStringLiteral("disconnected from ") + target_.Describe());
}

void KissLink::Connect() {
    DropDevice();
    SetState(State::Connecting, QStringLiteral("connecting to ") + target_.Describe());
    if (target_.kind == LinkTarget::Kind::Tcp) {
        auto* socket = new QTcpSocket(this);
        device_ = socket;
        connect(socket, &QTcpSocket::connected, this, &KissLink::OnConnected);
        connect(socket, &QTcpSocket::readyRead, this, &KissLink::OnReadyRead);
        // errorString is read at once, before DropDevice deletes the socket.
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { OnFailure(socket->errorString()); });
        // A TNC that closes the connection cleanly reports no error.
        connect(socket, &QTcpSocket::disconnected, this,
                [this] { OnFailure(QStringLiteral("the TNC closed the connection")); });
        socket->connectToHost(target_.host, target_.port);
        return;
    }
    auto* port = new QSerialPort(target_.device, this);
    device_ = port;
    port->setBaudRate(target_.baud);
    connect(port, &QSerialPort::readyRead, this, &KissLink::OnReadyRead);
    // A change back to NoError is no failure and is passed over.
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError error) {
        if (error != QSerialPort::NoError) OnFailure(port->errorString());
    });
    // A failed open is left to the errorOccurred handler, which finds the state Connecting and
    // schedules the retry.
    if (port->open(QIODevice::ReadWrite)) {
        OnConnected();
    }
}

void KissLink::OnConnected() {
    // The delay is not reset here: a TNC that accepts and closes at once
    // would be tried every second for ever. FrameDelivered() resets it.
    SetState(State::Connected, QStringLiteral("connected to ") + target_.Describe());
}

void KissLink::FrameDelivered() { retryDelayMs_ = kFirstRetryMs; }

void KissLink::OnReadyRead() {
    // A serial port that failed to open has nothing to read.
    if (device_ == nullptr || !device_->isOpen()) return;
    const QByteArray bytes = device_->readAll();
    if (!bytes.isEmpty()) emit bytesReceived(bytes);
}

void KissLink::OnFailure(const QString& reason) {
    // Stopped means the user ended it; Retrying means this loss was already handled and the timer
    // is running.
    if (state_ == State::Stopped || state_ == State::Retrying) return;
    const bool wasConnected = state_ == State::Connected;
    // Bytes that came with the failure still belong to the stream.
    OnReadyRead();
    DropDevice();
    if (wasConnected) emit connectionLost();
    const int delay = retryDelayMs_;
    // Successive failures wait 1, 2, 4, 8, 16, 30, 30 s.
    retryDelayMs_ = std::min(retryDelayMs_ * 2, kLongestRetryMs);
    // Whole seconds: a delay of 1500 ms would read as 1 s.
    SetState(State::Retrying, QStringLiteral("retrying in %1 s: %2").arg(delay / 1000).arg(reason));
    retryTimer_.start(delay);
}

void KissLink::SetState(State state, const QString& description) {
    state_ = state;
    emit stateChanged(state, description);
}

void KissLink::DropDevice() {
    if (device_ == nullptr) return;
    QIODevice* device = device_;
    device_ = nullptr;
    // Signals are cut before close, so the close cannot report a disconnect back into OnFailure;
    // deleteLater allows this to run inside the device's own signal.
    device->disconnect(this);
    device->close();
    device->deleteLater();
}

}  // namespace pelorin::link
