#pragma once

#include <QDialog>

#include "ui/TncConnection.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace pelorin::ui {

// "Connect to TNC…": a KISS TCP server (host and port) or a serial port of
// those present with its baud rate, and the file the pass is recorded to.
class ConnectDialog : public QDialog {
    Q_OBJECT

public:
    ConnectDialog(const TncConnection& proposal, QWidget* parent);

    TncConnection Chosen() const;

private slots:
    void UpdateEnabled();
    void ChooseFolder();

private:
    void BuildTargetRows(QFormLayout& form);
    void BuildRecordingRows(QFormLayout& form);
    void Fill(const TncConnection& proposal);

    QRadioButton* tcp_ = nullptr;
    QRadioButton* serial_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QComboBox* device_ = nullptr;
    QComboBox* baud_ = nullptr;
    QCheckBox* record_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
    QLineEdit* fileName_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace pelorin::ui
