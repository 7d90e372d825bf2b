#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>
#include <optional>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "archive/AddFilesToArchive.h"
#include "archive/OpenArchive.h"
#include "output/TableCsvWriter.h"
#include "telemetry/TextHelpers.h"
#include "ui/ArchiveController.h"
#include "ui/PassListDialog.h"
#include "ui/PassListModel.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;
using pelorin::synth::Bytes;

namespace {

constexpr std::int64_t kPassA = 1776765600;  // 2026-04-21 10:00:00 UTC
constexpr std::int64_t kPassB = 1776772800;  // 2026-04-21 12:00:00 UTC
constexpr std::int64_t kPassC = 1776848400;  // 2026-04-22 09:00:00 UTC

// A pass of `count` telemetry frames 10 s apart, each with values of its
// own, and a frame of another station among them.
Bytes PassCapture(std::int64_t startSeconds, int count, std::uint32_t seed) {
    Bytes capture;
    for (int i = 0; i < count; ++i) {
        synth::AppendKiss(capture, synth::TimestampFrame(FormatUtcDateTime(startSeconds + 10 * i)));
        const std::uint32_t serial = seed * 100000 + static_cast<std::uint32_t>(i);
        synth::AppendKiss(capture, synth::TelemetryFrame()
                                       .U32(0, serial)
                                       .U16(4, static_cast<std::uint16_t>(serial * 7))
                                       .Byte(12, static_cast<std::uint8_t>(serial))
                                       .Build());
        if (i == 3) synth::AppendKiss(capture, synth::DataFrame("CQ", "QL1ABC", Bytes(20, 0x41)));
    }
    return capture;
}

// What the window holds after a load: every record, the dump and the table export.
struct Loaded {
    std::vector<TelemetryRecord> records;
    std::string dump;
    std::string table;

    bool operator==(const Loaded&) const = default;
};

bool SameRecord(const TelemetryRecord& a, const TelemetryRecord& b) {
    return a.Timestamp == b.Timestamp && a.Values == b.Values && a.Source == b.Source && a.Stations == b.Stations;
}

}  // namespace

// "Archive / Passes…": the archive's passes newest first, filtered as the
// user types; opened passes are a load like the captures they came from.
class PassListTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    // a.kss (pass A, QK3WN), b.kss (pass B, QH2BNR) and c.kss (pass C, QK3WN) in the archive.
    void ArchiveThreePasses() {
        Add(Capture("a.kss", PassCapture(kPassA, 30, 1)), "QK3WN");
        Add(Capture("b.kss", PassCapture(kPassB, 20, 2)), "QH2BNR");
        Add(Capture("c.kss", PassCapture(kPassC, 10, 3)), "QK3WN");
    }
    void Add(const QString& capture, const std::string& station) const {
        ArchiveResult opened;
        const auto archive = OpenMissionArchive(ArchivePath().toStdString(), opened);
        QVERIFY2(archive != nullptr, opened.error.c_str());
        const FilesAdded added = AddFilesToArchive(*archive, {capture.toStdString()}, nullptr,
                                                   {station, ReceptionOrigin::CaptureFile, {}, false});
        QVERIFY2(added.added.Ok(), added.added.error.c_str());
    }
    ui::PassListDialog* OpenPassList() {
        Trigger(QStringLiteral("MenuArchivePasses"));
        ui::PassListDialog* list = window_->Archive().PassList();
        if (list == nullptr || !QTest::qWaitFor([&] { return !list->IsListing(); }, 10000)) return nullptr;
        return list;
    }
    static QString Cell(const ui::PassListDialog& list, int row, int column) {
        return list.Model().index(row, column).data().toString();
    }
    static QStringList Starts(const ui::PassListDialog& list) {
        QStringList starts;
        for (int row = 0; row < list.Model().rowCount(); ++row) starts << Cell(list, row, ui::PassListModel::Start);
        return starts;
    }
    Loaded WhatIsLoaded() const {
        const TelemetryWorkspace& workspace = window_->Document().Workspace();
        Loaded loaded;
        for (int position = 1; position <= workspace.Store.RecordCount(); ++position) {
            loaded.records.push_back(workspace.Store.At(position));
        }
        loaded.dump = workspace.Shared.DumpText;
        loaded.table = TableCsvText(workspace.Store);
        return loaded;
    }

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    // Newest first, each with its times, duration, records, stations and
    // origin; the filters narrow the list as one types.
    void listsPassesNewestFirstAndFiltersAsOneTypes() {
        ArchiveThreePasses();
        OpenWindow();
        QCOMPARE(Child<QAction>(QStringLiteral("MenuArchivePasses"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
        ui::PassListDialog* list = OpenPassList();
        QVERIFY(list != nullptr);
        QVERIFY(list->isVisible());
        QCOMPARE(Starts(*list), (QStringList{QStringLiteral("2026-04-22 09:00:00"), QStringLiteral("2026-04-21 12:00:00"),
                                             QStringLiteral("2026-04-21 10:00:00")}));
        using Column = ui::PassListModel::Column;
        const QStringList passB{QStringLiteral("2026-04-21 12:00:00"), QStringLiteral("2026-04-21 12:03:10"),
                                QStringLiteral("3:10"), QStringLiteral("20"), QStringLiteral("QH2BNR"),
                                QStringLiteral("file b.kss")};
        for (int column = Column::Start; column < Column::ColumnCount; ++column) {
            QCOMPARE(Cell(*list, 1, column), passB[column]);
        }
        QCOMPARE(list->findChild<QLabel*>(QStringLiteral("PassMessage"))->text(), QStringLiteral("3 passes"));

        struct Case {
            QString from, to, station;
            QStringList starts;
        };
        const QString a = QStringLiteral("2026-04-21 10:00:00"), b = QStringLiteral("2026-04-21 12:00:00"),
                      c = QStringLiteral("2026-04-22 09:00:00");
        const Case cases[] = {
            {{}, {}, QStringLiteral("qh2"), {b}},
            {{}, {}, QStringLiteral("QK3"), {c, a}},
            {QStringLiteral("2026-04-22"), {}, {}, {c}},
            {{}, QStringLiteral("2026-04-21"), {}, {b, a}},
            {QStringLiteral("2026-04-21 11:00:00"), QStringLiteral("2026-04-21"), {}, {b}},
            {QStringLiteral("2026-04-21 10:03:00"), {}, QStringLiteral("qk3wn"), {c, a}},
            // A date being typed filters nothing yet.
            {QStringLiteral("2026-04-2"), {}, {}, {c, b, a}},
            {{}, {}, QStringLiteral("nobody"), {}},
        };
        auto* from = list->findChild<QLineEdit*>(QStringLiteral("PassFrom"));
        auto* to = list->findChild<QLineEdit*>(QStringLiteral("PassTo"));
        auto* station = list->findChild<QLineEdit*>(QStringLiteral("PassStation"));
        for (const Case& test : cases) {
            for (QLineEdit* box : {from, to, station}) box->clear();
            QTest::keyClicks(from, test.from);
            QTest::keyClicks(to, test.to);
            QTest::keyClicks(station, test.station);
            QCOMPARE(Starts(*list), test.starts);
        }
        for (QWidget* control : {static_cast<QWidget*>(from), static_cast<QWidget*>(to), static_cast<QWidget*>(station),
                                 list->findChild<QWidget*>(QStringLiteral("PassTable"))}) {
            QVERIFY(!control->accessibleName().isEmpty());
        }
    }

    // One pass is "1 pass"; the title says which archive is listed; a date
    // that is no date is marked in its box and the count says so in words.
    void theListCountsInWordsAndMarksWhatIsNoDate() {
        Add(Capture("c.kss", PassCapture(kPassC, 10, 3)), "N0CALL");
        OpenWindow();
        ui::PassListDialog* list = OpenPassList();
        QVERIFY(list != nullptr);
        auto* message = list->findChild<QLabel*>(QStringLiteral("PassMessage"));
        QCOMPARE(message->text(), QStringLiteral("1 pass"));
        QCOMPARE(list->windowTitle(), QStringLiteral("Passes - local archive"));

        auto* from = list->findChild<QLineEdit*>(QStringLiteral("PassFrom"));
        auto* to = list->findChild<QLineEdit*>(QStringLiteral("PassTo"));
        const QColor plain = from->palette().color(QPalette::Base);
        QTest::keyClicks(from, QStringLiteral("15.03.2026"));
        QCOMPARE(list->Model().rowCount(), 1);
        QVERIFY2(message->text().startsWith(QStringLiteral("1 pass; ")) &&
                     message->text().contains(QStringLiteral("\u201c15.03.2026\u201d is no date")),
                 qPrintable(message->text()));
        QVERIFY(from->palette().color(QPalette::Base) != plain);
        QCOMPARE(to->palette().color(QPalette::Base), plain);
        // A date the list reads is plain, and filters.
        from->clear();
        QTest::keyClicks(from, QStringLiteral("2026-04-23"));
        QCOMPARE(from->palette().color(QPalette::Base), plain);
        QCOMPARE(message->text(), QStringLiteral("0 of 1 pass"));
    }

    // An opened pass is looked at as the load before it: the channel
    // charted stays, and the pass is shown from its first record.
    void anOpenedPassKeepsTheChartedChannelAndShowsItsFirstRecord() {
        ArchiveThreePasses();
        OpenWindow();
        OpenWith({QString::fromStdString(folder_->File("a.kss"))});
        window_->Document().SelectChannel(12);
        window_->Document().ShowRecord(8);
        ui::PassListDialog* list = OpenPassList();
        QVERIFY(list != nullptr);
        QVERIFY(window_->Archive().OpenPasses({list->Model().PassAt(1)}));
        QCOMPARE(window_->Document().Records().RecordCount(), 20);
        QCOMPARE(window_->Document().SelectedChannel(), 12);
        QCOMPARE(window_->Document().ShownRecord(), 1);
        QCOMPARE(Stamp(), QStringLiteral("2026-04-21 12:00:00"));
    }

    // Two passes opened with Enter are one load: the store, the dump, the
    // table and the values shown are those of loading their captures.
    void openedPassesAreTheLoadOfTheirCaptures() {
        ArchiveThreePasses();
        OpenWindow();
        OpenWith({QString::fromStdString(folder_->File("a.kss")), QString::fromStdString(folder_->File("b.kss"))});
        const Loaded direct = WhatIsLoaded();
        QCOMPARE(direct.records.size(), 50U);
        window_->Document().ShowRecord(37);
        QStringList shownDirect;
        for (int channel = 0; channel < 63; ++channel) shownDirect << Value(channel);
        OpenWith({QString::fromStdString(folder_->File("c.kss"))});
        QCOMPARE(window_->Document().Records().RecordCount(), 10);

        ui::PassListDialog* list = OpenPassList();
        QVERIFY(list != nullptr);
        auto* table = list->findChild<QTableView*>(QStringLiteral("PassTable"));
        table->setCurrentIndex(list->Model().index(1, 0));
        table->selectionModel()->select(list->Model().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(Status(), QStringLiteral("Archive: 2 passes, 50 records"));
        const Loaded archived = WhatIsLoaded();
        QCOMPARE(archived.records.size(), direct.records.size());
        for (std::size_t i = 0; i < direct.records.size(); ++i) QVERIFY2(SameRecord(archived.records[i], direct.records[i]), qPrintable(QString::number(i)));
        QCOMPARE(archived.dump, direct.dump);
        QCOMPARE(archived.table, direct.table);
        window_->Document().ShowRecord(37);
        for (int channel = 0; channel < 63; ++channel) QCOMPARE(Value(channel), shownDirect[channel]);
        // Exports are named after the first pass, beside the archive.
        QCOMPARE(QString::fromStdString(window_->Document().Workspace().Shared.CurrentInputPath),
                 QString::fromStdString(folder_->File("pass-2026-04-21-100000")));

        // One pass by a double click.
        QVERIFY(QTest::qWaitForWindowExposed(list));
        const QRect row = table->visualRect(list->Model().index(0, 1));
        // The view takes a double click on the row it was pressed on.
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(Status(), QStringLiteral("Archive: 1 pass, 10 records"));
    }

    // The record a chart points at: its pass is loaded and that record shown.
    void openPassAtShowsThatRecord() {
        ArchiveThreePasses();
        OpenWindow();
        const qint64 seventhOfB = (kPassB + 60) * 1000;
        QVERIFY(window_->Archive().OpenPassAt(seventhOfB));
        QCOMPARE(window_->Document().Records().RecordCount(), 20);
        QCOMPARE(window_->Document().ShownRecord(), 7);
        QCOMPARE(Stamp(), QStringLiteral("2026-04-21 12:01:00"));
        QVERIFY(window_->Archive().OpenPassAt(kPassC * 1000));
        QCOMPARE(window_->Document().ShownRecord(), 1);
        QCOMPARE(window_->Document().Records().RecordCount(), 10);
        // A time between passes holds no record: what is shown stays.
        QVERIFY(!window_->Archive().OpenPassAt((kPassB - 1800) * 1000));
        QCOMPARE(window_->Document().Records().RecordCount(), 10);
    }

    // While a load reads its files, no pass is opened; afterwards it is.
    void noPassOpensWhileALoadRuns() {
        ArchiveThreePasses();
        OpenWindow();
        const QString capture = QString::fromStdString(folder_->File("c.kss"));
        std::optional<bool> openedWhileLoading;
        const auto watch = connect(&window_->Document(), &ui::TelemetryDocument::statusChanged, this,
                                   [&](const QString& text) {
                                       if (text == capture && !openedWhileLoading) {
                                           openedWhileLoading = window_->Archive().OpenPassAt(kPassA * 1000);
                                       }
                                   });
        OpenWith({capture});
        disconnect(watch);
        QCOMPARE(openedWhileLoading, std::optional<bool>(false));
        QCOMPARE(window_->Document().Records().RecordCount(), 10);
        QCOMPARE(Status(), QStringLiteral("10 records loaded from 1 file"));
        QVERIFY(window_->Archive().OpenPassAt(kPassA * 1000));
        QCOMPARE(window_->Document().Records().RecordCount(), 30);
    }

    // A pass longer than the store fills it and says so as a load does.
    void aPassBeyondTheStoreSaysTheStoreIsFull() {
        const QString capture = Capture("long.kss", PassCapture(kPassA, RecordStore::kCapacity + 5, 4));
        Add(capture, "QK3WN");
        OpenWindow();
        OpenWith({capture});
        const QString direct = Status();
        QCOMPARE(direct, QStringLiteral("10000 records loaded from 1 file; 5 frames passed over"));
        QVERIFY(window_->Archive().OpenPassAt(kPassA * 1000));
        QCOMPARE(window_->Document().Records().RecordCount(), RecordStore::kCapacity);
        QCOMPARE(Status(), QStringLiteral("Archive: 1 pass, 10000 records; 5 frames passed over"));
    }

    // An archive that cannot be read is told in the list; the window works on.
    void aFileThatIsNoArchiveIsToldInTheList() {
        const std::string text = "shopping list\nmilk\n";
        folder_->Write("mission.sqlite", text);
        OpenWindow();
        ui::PassListDialog* list = OpenPassList();
        QVERIFY(list != nullptr);
        const QString told = list->findChild<QLabel*>(QStringLiteral("PassMessage"))->text();
        QVERIFY2(told.startsWith(ArchivePath() + QStringLiteral(": ")), qPrintable(told));
        QVERIFY(!told.contains(QLatin1Char('\n')));
        QCOMPARE(list->Model().rowCount(), 0);
        QCOMPARE(test::ReadFileBytes(ArchivePath().toStdString()), text);
        OpenWith({Capture("a.kss", PassCapture(kPassA, 3, 1))});
        QCOMPARE(window_->Document().Records().RecordCount(), 3);
    }
};

int RunPassListTest(int argc, char** argv) {
    PassListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PassListTest.moc"
