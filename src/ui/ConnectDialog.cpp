/*
 * Builds the connect form, fills it from a proposed TncConnection and reads the user's choice back
 * out of it. The target rows offer a TCP host and port or a serial device and baud rate, and the
 * recording rows offer a folder and a file name. Edits to the radio buttons, text fields and
 * record box all run UpdateEnabled, which greys out the rows that do not apply and keeps Connect
 * disabled until the chosen target (and, when recording, the folder and name) is filled in. Chosen
 * reads the widgets afresh on each call, so it serves both that check and the caller after the
 * dialog closes.
 */
#include "ui/ConnectDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSpinBox>

namespace pelorin::ui {
namespace {

// The rates the baud box offers. Each item stores its rate as data, which Fill looks up and Chosen
// reads back.
constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Sets the object name and returns the same widget, so creating and naming a widget fit in one
// expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

ConnectDialog::ConnectDialog(const TncConnection& proposal, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConnectDialog"));
    setWindowTitle(QStringLiteral("Connect to TNC"));
    auto* form = new QFormLayout(this);
    BuildTargetRows(*form);
    BuildRecordingRows(*form);
    // Made before Fill runs, because filling the fields emits signals that reach UpdateEnabled,
    // and UpdateEnabled enables or disables this box's Connect button.
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
    form->addRow(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Fill(proposal);
    // Settles the enabled state even where filling fired no connected signal, as with a record
    // flag left false.
    UpdateEnabled();
}

void ConnectDialog::BuildTargetRows(QFormLayout& form) {
    tcp_ = Named(new QRadioButton(QStringLiteral("KISS over TCP"), this), "TcpChoice");
    serial_ = Named(new QRadioButton(QStringLiteral("Serial port"), this), "SerialChoice");
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(tcp_);
    kinds->addButton(serial_);
    host_ = Named(new QLineEdit(this), "TncHost");
    port_ = Named(new QSpinBox(this), "TncPort");
    // Keeps the value within what the quint16 in Chosen can hold; a proposed port of 0 is clamped
    // to 1 by the spin box.
    port_->setRange(1, 65535);
    auto* address = new QHBoxLayout;
    address->addWidget(host_, 1);
    address->addWidget(port_);
    form.addRow(tcp_);
    form.addRow(QStringLiteral("Host and port:"), address);

    device_ = Named(new QComboBox(this), "TncDevice");
    // The ports present; a path typed in serves a port the system does not list.
    device_->setEditable(true);
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) device_->addItem(port.systemLocation());
    baud_ = Named(new QComboBox(this), "TncBaud");
    for (const int rate : kBaudRates) baud_->addItem(QString::number(rate), rate);
    auto* line = new QHBoxLayout;
    line->addWidget(device_, 1);
    line->addWidget(baud_);
    form.addRow(serial_);
    form.addRow(QStringLiteral("Port and baud:"), line);

    // Only the TCP button is watched. In the exclusive group, switching to serial unchecks it, so
    // either switch emits its toggled signal.
    connect(tcp_, &QRadioButton::toggled, this, &ConnectDialog::UpdateEnabled);
    connect(host_, &QLineEdit::textChanged, this, &ConnectDialog::UpdateEnabled);
    connect(device_, &QComboBox::currentTextChanged, this, &ConnectDialog::UpdateEnabled);
}

void ConnectDialog::BuildRecordingRows(QFormLayout& form) {
    record_ = Named(new QCheckBox(QStringLiteral("Record the pass"), this), "RecordPass");
    folder_ = Named(new QLineEdit(this), "RecordingsFolder");
    chooseFolder_ = Named(new QPushButton(QStringLiteral("Choose…"), this), "ChooseRecordingsFolder");
    fileName_ = Named(new QLineEdit(this), "RecordingName");
    auto* folderLine = new QHBoxLayout;
    folderLine->addWidget(folder_, 1);
    folderLine->addWidget(chooseFolder_);
    form.addRow(record_);
    form.addRow(QStringLiteral("Recordings folder:"), folderLine);
    form.addRow(QStringLiteral("Recording file:"), fileName_);
    folder_->setMinimumWidth(fontMetrics().averageCharWidth() * 40);

    connect(record_, &QCheckBox::toggled, this, &ConnectDialog::UpdateEnabled);
    connect(folder_, &QLineEdit::textChanged, this, &ConnectDialog::UpdateEnabled);
    connect(fileName_, &QLineEdit::textChanged, this, &ConnectDialog::UpdateEnabled);
    connect(chooseFolder_, &QPushButton::clicked, this, &ConnectDialog::ChooseFolder);
}

void ConnectDialog::Fill(const TncConnection& proposal) {
    const bool serial = proposal.target.kind == link::LinkTarget::Kind::Serial;
    (serial ? serial_ : tcp_)->setChecked(true);
    host_->setText(proposal.target.host);
    port_->setValue(proposal.target.port);
    if (!proposal.target.device.isEmpty()) device_->setCurrentText(proposal.target.device);
    const int baudIndex = baud_->findData(proposal.target.baud);
    // A rate not in the list, such as 300, falls back to the entry of the default rate.
    baud_->setCurrentIndex(baudIndex >= 0 ? baudIndex : baud_->findData(link::LinkTarget::kDefaultBaud));
    record_->setChecked(proposal.record);
    folder_->setText(proposal.recordingsFolder);
    fileName_->setText(proposal.recordingName);
}

// Text fields are trimmed, so a host of only spaces counts as empty in UpdateEnabled.
TncConnection ConnectDialog::Chosen() const {
    TncConnection chosen;
    chosen.target.kind = serial_->isChecked() ? link::LinkTarget::Kind::Serial : link::LinkTarget::Kind::Tcp;
    chosen.target.host = host_->text().trimmed();
    chosen.target.port = static_cast<quint16>(port_->value());
    chosen.target.device = device_->currentText().trimmed();
    chosen.target.baud = baud_->currentData().toInt();
    chosen.record = record_->isChecked();
    chosen.recordingsFolder = folder_->text().trimmed();
    chosen.recordingName = fileName_->text().trimmed();
    return chosen;
}

void ConnectDialog::UpdateEnabled() {
    const bool serial = serial_->isChecked();
    host_->setEnabled(!serial);
    port_->setEnabled(!serial);
    device_->setEnabled(serial);
    baud_->setEnabled(serial);
    for (QWidget* widget : {static_cast<QWidget*>(folder_), static_cast<QWidget*>(chooseFolder_),
                            static_cast<QWidget*>(fileName_)}) {
        widget->setEnabled(record_->isChecked());
    }
    const TncConnection chosen = Chosen();
    // Only the fields of the chosen kind count: a TCP target needs a host and a serial one needs a
    // device, while the port and baud boxes always hold a value.
    const bool targetComplete = serial ? !chosen.target.device.isEmpty() : !chosen.target.host.isEmpty();
    const bool recordingComplete =
        !chosen.record || (!chosen.recordingsFolder.isEmpty() && !chosen.recordingName.isEmpty());
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(targetComplete && recordingComplete);
}

void ConnectDialog::ChooseFolder() {
    // The dialog opens at the folder typed so far. A cancelled choice returns an empty string and
    // leaves the field as it was.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Recordings folder"), folder_->text());
    if (!folder.isEmpty()) folder_->setText(folder);
}

}  // namespace pelorin::ui
