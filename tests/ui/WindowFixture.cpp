/*
 * Implements the fake dialogs the window asks in place of the user, together with the fixture the
 * window tests share. Each fake dialog method records what the window offered and returns an
 * answer a test set beforehand, with nullopt standing for a cancel. SetUpWindow gives each test a
 * fresh temporary folder, fresh fake dialogs, and an archive inside that folder named through
 * PELORIN_ARCHIVE. TearDownWindow destroys the window, then any remaining top-level widget, and
 * clears the variable. The helpers find widgets by object name, failing fatally when one is
 * missing, and write captures into the temporary folder.
 */
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>
#include <filesystem>
#include <sys/stat.h>

#include "archive/OpenArchive.h"
#include "ui/StatusLine.h"

namespace pelorin::test {

using synth::KissEncode;
using synth::TimestampFrame;

std::optional<QStringList> FakeUserDialogs::ChooseCaptures(QWidget*) {
    ++captureQuestions;
    // Runs on every question, a cancel included, and before the queue is read, so a test can
    // change files after the choice but before the window opens them.
    if (afterChoice) afterChoice();
    // Answers are used front first, each only once; an empty queue answers with a cancel.
    if (captureAnswers.empty()) return std::nullopt;
    const QStringList answer = captureAnswers.front();
    captureAnswers.pop_front();
    return answer;
}

// Returns the same string on every call, with no cancel value.
QString FakeUserDialogs::ChooseServerLog(QWidget*) { return serverLogAnswer; }

std::optional<QString> FakeUserDialogs::ChooseTablePath(QWidget*, const QString& proposal) {
    tablePathProposal = proposal;
    return tablePathAnswer;
}

std::optional<int> FakeUserDialogs::ChooseRecord(QWidget*, int shown, int count) {
    recordOffered = {shown, count};
    return recordAnswer;
}

void FakeUserDialogs::ShowError(QWidget*, const QString& title, const QString& text) {
    // Collected as "title: text" instead of being shown, so tests can compare whole messages.
    errors << title + QStringLiteral(": ") + text;
}

std::optional<ui::TncConnection> FakeUserDialogs::ChooseTncConnection(QWidget*, const ui::TncConnection& proposal) {
    tncProposal = proposal;
    return tncAnswer;
}

bool FakeUserDialogs::AskDisconnectFirst(QWidget*) {
    ++disconnectQuestions;
    return disconnectAnswer;
}

Bytes TelemetryFrameWith(std::uint8_t adcs, std::uint8_t mode, std::uint8_t batteryRaw) {
    // Offsets 9, 10 and 12 carry the three values; every other byte is whatever TelemetryFrame
    // builds.
    return synth::TelemetryFrame().Byte(9, adcs).Byte(10, mode).Byte(12, batteryRaw).Build();
}

void WindowFixture::SetUpWindow() {
    folder_ = std::make_unique<TempFolder>();
    // New fake dialogs each test, so answer queues and counters start empty.
    dialog_ = std::make_unique<FakeUserDialogs>();
    // Live passes go into an archive by default: the test's own, never the user's.
    qputenv("PELORIN_ARCHIVE", ArchivePath().toUtf8());
}

void WindowFixture::TearDownWindow() {
    // The window goes first, then every top-level widget still open, such as Info or limits
    // windows, so none leaks into the next test.
    window_.reset();
    for (QWidget* widget : QApplication::topLevelWidgets()) delete widget;
    qunsetenv("PELORIN_ARCHIVE");
}

QString WindowFixture::ArchivePath() const { return QString::fromStdString(folder_->File("mission.sqlite")); }

std::vector<ArchivedRecord> WindowFixture::ArchivedRecords() const {
    ArchiveResult opened;
    // The archive is opened afresh on each call; qFatal ends the whole run, naming the archive's
    // error, when opening or reading fails.
    const std::unique_ptr<MissionArchive> archive = OpenMissionArchive(ArchivePath().toStdString(), opened);
    if (archive == nullptr) qFatal("%s", opened.error.c_str());
    std::vector<ArchivedRecord> records;
    // The callback keeps every record it is given and returns true.
    const ArchiveResult read = archive->ReadRecords({}, [&](const ArchivedRecord& record) {
        records.push_back(record);
        return true;
    });
    if (!read.Ok()) qFatal("%s", read.error.c_str());
    return records;
}

void WindowFixture::OpenWindow(char decimalSeparator) {
    // A window on the temporary folder itself, with no UserFileLocations given and the archive
    // questions from archiveQuestions_.
    window_ = std::make_unique<ui::MainWindow>(
        ui::MainWindowOptions{QString::fromStdString(folder_->Path().string()), decimalSeparator,
                              QString::fromStdString(folder_->File("settings.ini")),
                              QString::fromStdString(folder_->File("recordings")), std::nullopt, nullptr,
                              archiveQuestions_},
        *dialog_);
}

void WindowFixture::Trigger(const QString& actionName) const { Child<QAction>(actionName)->trigger(); }

QString WindowFixture::Value(int channel) const {
    return Child<QLineEdit>(QStringLiteral("Text1_%1").arg(channel))->text();
}

QString WindowFixture::Counter() const { return Child<QLineEdit>(QStringLiteral("Text2"))->text(); }

QString WindowFixture::Status() const { return Child<ui::StatusLine>(QStringLiteral("Text4"))->WholeText(); }

QString WindowFixture::Stamp() const { return Child<QLabel>(QStringLiteral("Label3"))->text(); }

QScrollBar* WindowFixture::Scroll() const { return Child<QScrollBar>(QStringLiteral("HScroll1")); }

QString WindowFixture::DumpShown() const { return Child<QPlainTextEdit>(QStringLiteral("Text3"))->toPlainText(); }

bool WindowFixture::ShowsWhole(QLineEdit* box) {
    const auto cursorAt = [box](qsizetype position) {
        box->setCursorPosition(static_cast<int>(position));
        // The scroll of the text is worked out when the box is painted.
        box->grab();
        return box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    };
    const int start = cursorAt(0);
    const int end = cursorAt(box->text().size());
    const qreal width = QFontMetricsF(box->font()).horizontalAdvance(box->text());
    // Puts the cursor back at the start so the box is left scrolled to its beginning.
    cursorAt(0);
    // The 1.5 px margin absorbs integer cursor centres against a fractional font advance. For
    // example, start 2, end 82 and width 80.4 give |80 − 80.4| = 0.4, so the box shows its whole
    // text.
    return start >= 0 && end < box->width() && std::abs((end - start) - width) <= 1.5;
}

QString WindowFixture::SamplePass() const {
    const QString copy = QString::fromStdString(folder_->File("pass.kss"));
    // Copied only once per test folder; later calls reuse the copy.
    if (!QFile::exists(copy) && !QFile::copy(QStringLiteral(PELORIN_SAMPLES_DIR "/pelorin-pass.kss"), copy)) {
        qFatal("cannot copy the sample pass");
    }
    return copy;
}

QString WindowFixture::Capture(const std::string& name, const Bytes& bytes) const {
    return QString::fromStdString(folder_->Write(name, bytes));
}

QString WindowFixture::ThreeRecordCapture() const {
    // Five frames, two of which are timestamps; the three telemetry frames are the records.
    return Capture("three.kss", Join({KissEncode(TimestampFrame("2016-04-21 10:20:30")),
                                      KissEncode(TelemetryFrameWith(0, 3, 0)),
                                      KissEncode(TimestampFrame("2016-04-21 10:20:40")),
                                      KissEncode(TelemetryFrameWith(1, 7, 100)), KissEncode(TelemetryFrameWith(2, 1, 50))}));
}

void WindowFixture::OpenWith(const QStringList& files) {
    // The open command takes this answer from the fake ChooseCaptures.
    dialog_->captureAnswers.push_back(files);
    Trigger(QStringLiteral("MenuFileOpen"));
}

QStringList WindowFixture::Leftovers() const {
    // Hidden is needed for the dot-prefixed names, and System for entries that are not regular
    // files.
    return QDir(QString::fromStdString(folder_->Path().string()))
        .entryList({QStringLiteral(".pelorin-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

void WindowFixture::MakeFile(const QString& kind, const std::string& name, const std::string& linkTarget) const {
    const std::string path = folder_->File(name);
    if (kind == QStringLiteral("fifo")) {
        // The FIFO is made with owner read/write only (0600).
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(QString::fromStdString(path)));
    } else if (kind == QStringLiteral("link")) {
        std::filesystem::create_symlink(linkTarget, path);
    } else {
        // Any other kind, for example "file", becomes a one-record capture.
        Capture(name, KissEncode(TelemetryFrameWith(1, 0, 1)));
    }
}

}  // namespace pelorin::test
