#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QScrollBar>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archive/ArchiveTypes.h"
#include "support/LoadFixture.h"
#include "ui/MainWindow.h"
#include "ui/UserDialogs.h"

namespace pelorin::test {

// Answers the window's file questions from a queue; an empty answer is a cancel.
class FakeUserDialogs : public ui::UserDialogs {
public:
    std::optional<QStringList> ChooseCaptures(QWidget* parent) override;
    QString ChooseServerLog(QWidget* parent) override;
    void ShowError(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> ChooseTablePath(QWidget* parent, const QString& proposal) override;
    std::optional<int> ChooseRecord(QWidget* parent, int shown, int count) override;
    std::optional<ui::TncConnection> ChooseTncConnection(QWidget* parent, const ui::TncConnection& proposal) override;
    bool AskDisconnectFirst(QWidget* parent) override;
    bool OpenFolder(const QString& folder) override {
        openedFolders << folder;
        return fileManagerAnswers;
    }

    // Each answer a choice; an empty queue answers with a cancel.
    std::deque<QStringList> captureAnswers;
    QString serverLogAnswer;
    int captureQuestions = 0;
    QStringList errors;
    // Where "Write Table CSV…" writes; nothing is a cancel. And what it proposed.
    std::optional<QString> tablePathAnswer;
    QString tablePathProposal;
    // The answer to "Go to Record"; nothing is a cancel.
    std::optional<int> recordAnswer;
    // What "Go to Record" offered: the shown record and the count.
    std::pair<int, int> recordOffered;
    // Runs once the user has chosen, before the window reads anything.
    std::function<void()> afterChoice;
    // The connection chosen in "Connect to TNC…"; nothing is a cancel.
    std::optional<ui::TncConnection> tncAnswer;
    // What the window proposed last.
    std::optional<ui::TncConnection> tncProposal;
    bool disconnectAnswer = false;
    int disconnectQuestions = 0;
    QStringList openedFolders;
    // False: no file manager on this desktop.
    bool fileManagerAnswers = true;
};

// A telemetry frame with the ADCS status, operating mode and battery byte given.
Bytes TelemetryFrameWith(std::uint8_t adcs, std::uint8_t mode, std::uint8_t batteryRaw);

// A window on a fresh folder of its own, with fake dialogs, and the ways
// the window tests look at it and drive it.
class WindowFixture {
protected:
    // For each test's init() and cleanup().
    void SetUpWindow();
    void TearDownWindow();

    void OpenWindow(char decimalSeparator = '.');
    template <typename T>
    T* Child(const QString& name) const {
        T* child = window_->findChild<T*>(name);
        if (child == nullptr) qFatal("no child %s", qPrintable(name));
        return child;
    }
    // Triggers the menu command of that object name.
    void Trigger(const QString& actionName) const;
    QString Value(int channel) const;
    QString Counter() const;
    QString Status() const;
    QString Stamp() const;
    QScrollBar* Scroll() const;
    QString DumpShown() const;
    // True when the box draws its whole text: with the cursor at its end the
    // text is not scrolled, so the cursor stands the text's width from where
    // it stands at the start, inside the box.
    static bool ShowsWhole(QLineEdit* box);
    // The sample pass of 40 records, copied into the test folder.
    QString SamplePass() const;
    static QColor BoxColor(QLineEdit* box, QPalette::ColorRole role) { return box->palette().color(role); }
    QString Capture(const std::string& name, const Bytes& bytes) const;
    // Three records: ADCS off with mode SAVE; ADCS on with an unknown mode; ADCS on.
    QString ThreeRecordCapture() const;
    // "Open KISS File", answered with these files.
    void OpenWith(const QStringList& files);
    // The archive PELORIN_ARCHIVE names in each test, and the records it holds.
    QString ArchivePath() const;
    std::vector<ArchivedRecord> ArchivedRecords() const;
    // Temporary files of an interrupted or refused write.
    QStringList Leftovers() const;
    // Makes `name` in the test folder a FIFO, a folder, a symbolic link to
    // `linkTarget`, or a KISS capture of one record.
    void MakeFile(const QString& kind, const std::string& name, const std::string& linkTarget = {}) const;

    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<FakeUserDialogs> dialog_;
    // The team archive questions' answers where a test gives them; nullptr: Qt's.
    ui::ArchiveQuestions* archiveQuestions_ = nullptr;
    std::unique_ptr<ui::MainWindow> window_;
};

}  // namespace pelorin::test
