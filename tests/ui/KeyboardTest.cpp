#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::synth::Bytes;
using pelorin::test::TelemetryFrameWith;

// What the window does from the keyboard: menus by Alt, records by the
// stepping keys wherever the focus is on the "Telemetry" tab, Ctrl+O and Ctrl+G.
class KeyboardTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    static constexpr int kRecords = 30;

    void OpenActiveWindowWithRecords() {
        OpenWindow();
        Bytes capture;
        for (int i = 0; i < kRecords; ++i) {
            synth::AppendKiss(capture, TelemetryFrameWith(1, 1, static_cast<std::uint8_t>(i)));
        }
        OpenWith({Capture("thirty.kss", capture)});
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }
    QWidget* FocusTarget(const QString& name) const {
        if (name == QStringLiteral("tab bar")) return Child<QTabWidget>(QStringLiteral("SSTab1"))->tabBar();
        return Child<QWidget>(name);
    }

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    void menusHaveMnemonicsAndShortcuts() {
        OpenWindow();
        QCOMPARE(Child<QMenu>(QStringLiteral("MnuFile"))->title(), QStringLiteral("&File"));
        QCOMPARE(Child<QMenu>(QStringLiteral("MnuSettings"))->title(), QStringLiteral("&TLM File"));
        QCOMPARE(Child<QAction>(QStringLiteral("MnuInfo"))->text(), QStringLiteral("&Info"));
        QCOMPARE(Child<QAction>(QStringLiteral("MenuFileOpen"))->shortcut(), QKeySequence(QKeySequence::Open));
        QCOMPARE(Child<QAction>(QStringLiteral("MnuGoToRecord"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->toolTip().isEmpty());
        QVERIFY(!Child<QWidget>(QStringLiteral("Check1"))->toolTip().isEmpty());
    }

    void stepKeysMoveThroughTheRecords_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        // From record 15 of 30, with a scroll-bar page of 10.
        QTest::newRow("Right on the tab bar") << QStringLiteral("tab bar") << int(Qt::Key_Right) << 16;
        QTest::newRow("Left on the tab bar") << QStringLiteral("tab bar") << int(Qt::Key_Left) << 14;
        QTest::newRow("Down on a channel button") << QStringLiteral("Option1_6") << int(Qt::Key_Down) << 16;
        QTest::newRow("Up on a channel button") << QStringLiteral("Option1_6") << int(Qt::Key_Up) << 14;
        QTest::newRow("Page Down in a value box") << QStringLiteral("Text1_6") << int(Qt::Key_PageDown) << 25;
        QTest::newRow("Page Up on the chart") << QStringLiteral("MSChart1") << int(Qt::Key_PageUp) << 5;
        QTest::newRow("Home on a channel button") << QStringLiteral("Option1_40") << int(Qt::Key_Home) << 1;
        QTest::newRow("End on the tab bar") << QStringLiteral("tab bar") << int(Qt::Key_End) << kRecords;
        // The box's own keys move its text cursor.
        QTest::newRow("Left in a value box") << QStringLiteral("Text1_6") << int(Qt::Key_Left) << 15;
        QTest::newRow("End in a value box") << QStringLiteral("Text1_6") << int(Qt::Key_End) << 15;
    }
    void stepKeysMoveThroughTheRecords() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, expected);
        OpenActiveWindowWithRecords();
        window_->Document().ShowRecord(15);
        QWidget* target = FocusTarget(focus);
        target->setFocus();
        QTest::keyClick(target, static_cast<Qt::Key>(key));
        QCOMPARE(window_->Document().ShownRecord(), expected);
        QCOMPARE(Scroll()->value(), expected);
        QCOMPARE(Child<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex(), 0);
    }

    void stepKeysLeaveTheDumpTabAlone() {
        OpenActiveWindowWithRecords();
        window_->Document().ShowRecord(15);
        auto* tabs = Child<QTabWidget>(QStringLiteral("SSTab1"));
        tabs->setCurrentIndex(1);
        QWidget* dump = Child<QWidget>(QStringLiteral("Text3"));
        dump->setFocus();
        QTest::keyClick(dump, Qt::Key_PageDown);
        QTest::keyClick(dump, Qt::Key_End);
        QCOMPARE(window_->Document().ShownRecord(), 15);
    }

    void goToRecordShowsTheChosenOne() {
        OpenActiveWindowWithRecords();
        window_->Document().ShowRecord(4);
        dialog_->recordAnswer = 27;
        QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(dialog_->recordOffered, std::make_pair(4, kRecords));
        QCOMPARE(window_->Document().ShownRecord(), 27);
        QCOMPARE(Counter(), QStringLiteral("#27 / 30"));
        // A cancel stays.
        dialog_->recordAnswer.reset();
        Trigger(QStringLiteral("MnuGoToRecord"));
        QCOMPARE(window_->Document().ShownRecord(), 27);
    }
};

int RunKeyboardTest(int argc, char** argv) {
    KeyboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "KeyboardTest.moc"
