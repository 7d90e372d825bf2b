/*
 * Drives the main window with Qt Test key clicks and checks what each key changes in the document,
 * the scroll bar, the focus and the tab widget. Each test slot gets a window from SetUpWindow in
 * init and loses it in TearDownWindow in cleanup, so focus and shortcut state never carry from one
 * test to the next. Tests that need records first call OpenActiveWindowWithRecords, which loads
 * thirty records and waits until the window is active, so that setFocus and
 * QApplication::focusWidget act on it. MnemonicFaults walks the menu bars recursively, with
 * Mnemonic reading each item's key. FocusTarget turns the names used in the data table into
 * widgets.
 */
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "ui/ChannelChart.h"
#include "ui/ChartWindow.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::synth::Bytes;
using pelorin::test::TelemetryFrameWith;

// What the window does from the keyboard: menus by Alt, records by the
// stepping keys wherever the focus is on the "Telemetry" tab, Ctrl+O and
// Ctrl+G, the charted channel by Ctrl+Up and Ctrl+Down, Tab through the
// controls, Esc out of the Info window.
class KeyboardTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    // Number of frames loaded; also the record End must reach and the upper bound the Go To Record
    // prompt is offered.
    static constexpr int kRecords = 30;

    // Each frame carries its loop index as the byte passed to TelemetryFrameWith, so the thirty
    // records differ. QVERIFY in this helper returns from the helper only: a failed activation is
    // recorded, but the calling test goes on.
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
    // The letter after the one "&" of a menu text; nothing without one.
    static std::optional<QChar> Mnemonic(const QString& text) {
        QString plain = text;
        // Escaped "&&" pairs are dropped first, so "Save && Quit" counts as having no mnemonic
        // rather than a mnemonic of '&'.
        plain.replace(QStringLiteral("&&"), QString());
        const qsizetype mark = plain.indexOf(QLatin1Char('&'));
        // No mark, a mark at the very end, or a second single "&" all give nullopt; "A&b&c" gives
        // nothing, while "&File" gives 'f'.
        if (mark < 0 || mark + 1 >= plain.size() || plain.indexOf(QLatin1Char('&'), mark + 1) >= 0) return std::nullopt;
        // Lower-cased so that "&File" and "&find" count as the same key.
        return plain[mark + 1].toLower();
    }
    // Every item of the menu bar and of each of its menus (also submenus) has
    // its own mnemonic within its menu; what failed, named.
    static QStringList MnemonicFaults(const QString& where, const QList<QAction*>& actions) {
        QStringList faults;
        // Maps each key already claimed in this menu to the text that claimed it. Each recursive
        // call has its own map, so the same letter in two different menus is allowed.
        QMap<QChar, QString> taken;
        for (QAction* action : actions) {
            // Separators and hidden actions are skipped, so a hidden item may lack a key or repeat
            // one.
            if (action->isSeparator() || !action->isVisible()) continue;
            const auto mnemonic = Mnemonic(action->text());
            if (!mnemonic) {
                faults << where + QStringLiteral(": \"") + action->text() + QStringLiteral("\" has no mnemonic");
            } else if (taken.contains(*mnemonic)) {
                faults << where + QStringLiteral(": \"") + action->text() + QStringLiteral("\" shares its mnemonic with \"") +
                              taken[*mnemonic] + QLatin1Char('"');
            } else {
                taken[*mnemonic] = action->text();
            }
            // Submenus are checked even when their own item failed; the path grows with each
            // title, e.g. "main window/&File".
            if (QMenu* menu = action->menu()) faults << MnemonicFaults(where + QLatin1Char('/') + menu->title(), menu->actions());
        }
        return faults;
    }
    QWidget* FocusTarget(const QString& name) const {
        // "tab bar" is reached through SSTab1's tabBar() rather than by object name; every other
        // name is looked up as a child's object name.
        if (name == QStringLiteral("tab bar")) return Child<QTabWidget>(QStringLiteral("SSTab1"))->tabBar();
        return Child<QWidget>(name);
    }

private slots:
    // Every slot starts from a newly set-up window, which cleanup tears down again.
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    void menusHaveMnemonicsAndShortcuts() {
        OpenWindow();
        QCOMPARE(Child<QMenu>(QStringLiteral("MnuFile"))->title(), QStringLiteral("&File"));
        QCOMPARE(Child<QMenu>(QStringLiteral("MnuSettings"))->title(), QStringLiteral("&TLM File"));
        QCOMPARE(Child<QAction>(QStringLiteral("MnuInfo"))->text(), QStringLiteral("&Info"));
        // Compared against the standard Open key rather than a fixed string, so the check holds
        // for whatever the platform binds to Open.
        QCOMPARE(Child<QAction>(QStringLiteral("MenuFileOpen"))->shortcut(), QKeySequence(QKeySequence::Open));
        QCOMPARE(Child<QAction>(QStringLiteral("MnuGoToRecord"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
        QVERIFY(!Child<QPushButton>(QStringLiteral("Command1"))->toolTip().isEmpty());
        QVERIFY(!Child<QWidget>(QStringLiteral("Check1"))->toolTip().isEmpty());
    }

    void everyMenuItemHasAMnemonicOfItsOwnInBothWindows() {
        OpenWindow();
        // The chart window has its own menu bar, so it must be open before its actions can be
        // collected.
        ui::ChartWindow* chart = window_->OpenChartWindow();
        QStringList faults = MnemonicFaults(QStringLiteral("main window"), window_->menuBar()->actions());
        faults << MnemonicFaults(QStringLiteral("chart window"), chart->menuBar()->actions());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // The check sees the menus' items at all.
        QVERIFY(window_->menuBar()->actions().size() >= 5);
        QVERIFY(chart->menuBar()->actions().first()->menu()->actions().size() >= 6);
    }

    // Ctrl+Up and Ctrl+Down choose the channel before and after, from any
    // control; a focused channel button hands its focus on to the chosen one.
    void ctrlUpAndDownChooseTheChartedChannel() {
        OpenActiveWindowWithRecords();
        // After loading, channel 6 is the selected channel; the next line pins that as the
        // starting point.
        window_->Document().ShowRecord(15);
        QCOMPARE(window_->Document().SelectedChannel(), 6);
        auto* button = Child<QRadioButton>(QStringLiteral("Option1_6"));
        button->setFocus();
        // The key goes to the focused button; the checks after it show that both the selection and
        // the focus moved on to Option1_7.
        QTest::keyClick(button, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(window_->Document().SelectedChannel(), 7);
        QVERIFY(Child<QRadioButton>(QStringLiteral("Option1_7"))->isChecked());
        QCOMPARE(QApplication::focusWidget(), Child<QWidget>(QStringLiteral("Option1_7")));
        QCOMPARE(window_->Chart().accessibleName(), QStringLiteral("Chart of Battery 2 Volt (V)"));
        QWidget* tabBar = FocusTarget(QStringLiteral("tab bar"));
        tabBar->setFocus();
        // Three Ctrl+Up presses from channel 7 land on 4 while the tab bar keeps the focus, since
        // only a focused channel button hands its focus on.
        for (int i = 0; i < 3; ++i) QTest::keyClick(tabBar, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(window_->Document().SelectedChannel(), 4);
        QCOMPARE(QApplication::focusWidget(), tabBar);
        // Records stay where they were; the ends stay put.
        QCOMPARE(window_->Document().ShownRecord(), 15);
        // Channels 0 and 62 are the ends: each is set directly, then the key beyond it must
        // neither wrap nor move.
        window_->Document().SelectChannel(0);
        QTest::keyClick(tabBar, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(window_->Document().SelectedChannel(), 0);
        window_->Document().SelectChannel(62);
        QTest::keyClick(tabBar, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(window_->Document().SelectedChannel(), 62);
    }

    // Tab goes through the controls with the channel buttons as one stop and
    // none of the 63 value boxes; Space on the focused button charts it.
    void tabTakesTheChannelButtonsAsOneStop() {
        OpenActiveWindowWithRecords();
        FocusTarget(QStringLiteral("tab bar"))->setFocus();
        QStringList visited;
        // Twelve Tab presses are recorded by object name. Allowing at most three Option1_ stops
        // lets the button group come round more than once in twelve presses while ruling out a
        // stop per button.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QVERIFY2(visited.filter(QStringLiteral("Option1_")).size() <= 3, qPrintable(visited.join(QLatin1Char(' '))));
        // The group's stop is Option1_6, the channel selected after loading.
        QVERIFY2(visited.contains(QStringLiteral("Option1_6")), qPrintable(visited.join(QLatin1Char(' '))));
        QVERIFY2(visited.filter(QStringLiteral("Text1_")).isEmpty(), qPrintable(visited.join(QLatin1Char(' '))));
        QVERIFY2(visited.contains(QStringLiteral("Check1")), qPrintable(visited.join(QLatin1Char(' '))));
        // Down from the focused button steps records; Ctrl+Down then Space charts the next channel.
        auto* button = Child<QRadioButton>(QStringLiteral("Option1_6"));
        button->setFocus();
        // Ctrl+Down moves both selection and focus to Option1_7, so Space on the focused widget
        // must keep channel 7.
        QTest::keyClick(button, Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(window_->Document().SelectedChannel(), 7);
    }

    void escapeClosesTheInfoWindow() {
        OpenActiveWindowWithRecords();
        Trigger(QStringLiteral("MnuInfo"));
        QWidget* info = nullptr;
        // Only a visible top-level widget named "Info" counts, so a hidden earlier one is not
        // picked; if several match, the last one wins.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QStringLiteral("Info") && top->isVisible()) info = top;
        }
        QVERIFY(info != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(info));
        // The QPointer turns null if Escape deletes the window, so the wait accepts closing by
        // deletion as well as by hiding.
        QPointer<QWidget> watched(info);
        QTest::keyClick(info, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return watched.isNull() || !watched->isVisible(); }));
    }

    void stepKeysMoveThroughTheRecords_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        // Record shown after the key. Records count from 1: from 15, a page of 10 gives 25 down
        // and 5 up, Home gives 1, End gives kRecords.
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
        // The scroll bar must follow the shown record, and the first tab must still be current, so
        // no key switched tabs.
        QCOMPARE(Scroll()->value(), expected);
        QCOMPARE(Child<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex(), 0);
    }

    void stepKeysLeaveTheDumpTabAlone() {
        OpenActiveWindowWithRecords();
        window_->Document().ShowRecord(15);
        auto* tabs = Child<QTabWidget>(QStringLiteral("SSTab1"));
        // Index 1 is the second tab; Page Down and End in its Text3 box must leave record 15
        // shown.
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
        // dialog_ answers the go-to prompt with recordAnswer and keeps what it was offered in
        // recordOffered.
        dialog_->recordAnswer = 27;
        QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
        // The prompt is offered the current record, 4, and the upper bound, 30.
        QCOMPARE(dialog_->recordOffered, std::make_pair(4, kRecords));
        QCOMPARE(window_->Document().ShownRecord(), 27);
        QCOMPARE(Counter(), QStringLiteral("#27 / 30"));
        // A cancel stays.
        dialog_->recordAnswer.reset();
        Trigger(QStringLiteral("MnuGoToRecord"));
        QCOMPARE(window_->Document().ShownRecord(), 27);
    }
};

// Returns 0 when every test passed and non-zero otherwise, as QTest::qExec does.
int RunKeyboardTest(int argc, char** argv) {
    KeyboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "KeyboardTest.moc"
