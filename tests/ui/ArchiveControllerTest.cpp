#include <QAction>
#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "ui/ArchiveController.h"
#include "ui/QtArchiveQuestions.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;

// The label of every archive upgrade's dialog shown while it watches.
class DialogsShown : public QObject {
public:
    QStringList labels;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        if (event->type() == QEvent::Show && dialog != nullptr &&
            dialog->objectName() == QStringLiteral("ArchiveUpgradeProgress")) {
            labels << dialog->labelText();
        }
        return false;
    }
};

// The "Archive" menu: the current load goes into the archive PELORIN_ARCHIVE
// names, on a thread of its own, each frame once.
class ArchiveControllerTest : public QObject, public test::WindowFixture {
    Q_OBJECT

    // What a label shows of its text: "&&" is one "&", a single "&" marks
    // the next letter and is not shown.
    static QString ShownText(QString text) {
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        return text;
    }
    // The words the password prompt shows, taken while it is open; it is then cancelled.
    static QString PromptWords(const QString& address, const QString& whyAgain) {
        QString shown;
        QTimer::singleShot(0, [&shown] {
            auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (prompt == nullptr) return;
            for (const QLabel* label : prompt->findChildren<QLabel*>()) shown += ShownText(label->text());
            prompt->reject();
        });
        ui::QtArchiveQuestions questions;
        const std::optional<QString> answer = questions.AskPassword(nullptr, address, whyAgain);
        return answer ? QStringLiteral("answered") : shown;
    }

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    // The password prompt shows the team archive's address as it is written,
    // "&" and all, and at a question asked again, why.
    void thePasswordPromptShowsTheAddressAsWritten() {
        const QString address = QStringLiteral("postgresql:///pelorin?host=/run/pg&user=team");
        const QString first = PromptWords(address, {});
        QVERIFY2(first.contains(address), qPrintable(first));
        const QString why = QStringLiteral("password authentication failed for user \"team&co\"");
        const QString again = PromptWords(address, why);
        QVERIFY2(again.contains(address) && again.contains(why), qPrintable(again));
    }

    // The three passes hold 120 telemetry frames: the first add keeps them
    // all, the second finds them there; meanwhile the window answers and
    // the command is off.
    void addThisLoadKeepsEachFrameOnce() {
        OpenWindow();
        QAction* add = Child<QAction>(QStringLiteral("MenuArchiveAddLoad"));
        QVERIFY(!add->isEnabled());
        const QString passes = ThreePasses();
        OpenWith({passes});
        QVERIFY(add->isEnabled());
        // While the next load reads its file, nothing can be added.
        bool enabledWhileLoading = true;
        const auto watch = connect(&window_->Document(), &ui::TelemetryDocument::statusChanged, this,
                                   [&](const QString& text) {
                                       if (text == passes) enabledWhileLoading = add->isEnabled();
                                   });
        OpenWith({passes});
        disconnect(watch);
        QVERIFY(!enabledWhileLoading);
        QVERIFY(add->isEnabled());

        QSignalSpy statuses(&window_->Document(), &ui::TelemetryDocument::statusChanged);
        add->trigger();
        // The add runs on: the command returned, the window's events go on.
        QVERIFY(!add->isEnabled());
        QVERIFY(window_->Archive().IsAdding());
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        QVERIFY(add->isEnabled());
        QCOMPARE(Status(), QStringLiteral("Archive: 120 frames new, 0 already there"));
        QCOMPARE(statuses.first().first().toString(), QStringLiteral("Adding to the archive: ") + passes);
        QCOMPARE(ArchivedRecords().size(), 120U);

        add->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        QCOMPARE(Status(), QStringLiteral("Archive: 0 frames new, 120 already there"));
        QCOMPARE(ArchivedRecords().size(), 120U);
    }

    // An archive of an earlier version is upgraded as the add opens it,
    // told in a dialog over the window that goes once it is done; the add
    // then goes on into the upgraded archive.
    void anArchiveOfAnEarlierVersionIsUpgradedInADialogAndTheAddGoesOn() {
        const QString old = QStringLiteral(PELORIN_SAMPLES_DIR "/../tests/archive/fixtures/version1.sqlite");
        QVERIFY(QFile::copy(old, ArchivePath()));
        QVERIFY(QFile::setPermissions(ArchivePath(), QFile::ReadOwner | QFile::WriteOwner));
        OpenWindow();
        DialogsShown shown;
        qApp->installEventFilter(&shown);
        OpenWith({ThreePasses()});
        Child<QAction>(QStringLiteral("MenuArchiveAddLoad"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        QTRY_VERIFY(window_->findChild<QProgressDialog*>(QStringLiteral("ArchiveUpgradeProgress")) == nullptr);
        qApp->removeEventFilter(&shown);
        QCOMPARE(shown.labels, QStringList{QStringLiteral("Upgrading the archive ") + ArchivePath() +
                                           QStringLiteral(" from version 1 to version 3")});
        QVERIFY2(Status().startsWith(QStringLiteral("Archive: ")), qPrintable(Status()));
        QVERIFY(ArchivedRecords().size() >= 120U);
        sqlite3* database = nullptr;
        QCOMPARE(sqlite3_open_v2(ArchivePath().toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* version = nullptr;
        sqlite3_prepare_v2(database, "SELECT max(version) FROM archive_schema", -1, &version, nullptr);
        QCOMPARE(sqlite3_step(version), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(version, 0), 3);
        sqlite3_finalize(version);
        sqlite3_close(database);
    }

    // Off by default; once on, it is so in the next run, and a load adds itself.
    void keepEveryLoadIsRememberedAndAddsEachLoad() {
        OpenWindow();
        QAction* keep = Child<QAction>(QStringLiteral("MenuArchiveKeepEveryLoad"));
        QVERIFY(keep->isCheckable());
        QVERIFY(!keep->isChecked());
        OpenWith({ThreePasses()});
        QVERIFY(!window_->Archive().IsAdding());
        QVERIFY(!QFile::exists(ArchivePath()));
        keep->setChecked(true);
        window_.reset();

        OpenWindow();
        QVERIFY(Child<QAction>(QStringLiteral("MenuArchiveKeepEveryLoad"))->isChecked());
        OpenWith({ThreePasses()});
        QVERIFY(window_->Archive().IsAdding());
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        QCOMPARE(Status(), QStringLiteral("Archive: 120 frames new, 0 already there"));
        QCOMPARE(ArchivedRecords().size(), 120U);
    }

    // Other stations' frames go in only when asked for, and the choice is
    // remembered: the pass holds 40 frames of the satellite and 7 of other
    // stations, two of them sent again.
    void otherStationsFramesAreKeptOnlyWhenAskedFor() {
        OpenWindow();
        QAction* others = Child<QAction>(QStringLiteral("MenuArchiveKeepOtherStations"));
        QVERIFY(others->isCheckable());
        QVERIFY(!others->isChecked());
        const QString pass = QString::fromStdString(folder_->File("pass.kss"));
        QFile::copy(QStringLiteral(PELORIN_SAMPLES_DIR "/pelorin-pass.kss"), pass);
        OpenWith({pass});
        Trigger(QStringLiteral("MenuArchiveAddLoad"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        QCOMPARE(Status(), QStringLiteral("Archive: 40 frames new, 0 already there"));
        others->setChecked(true);
        window_.reset();

        OpenWindow();
        QVERIFY(Child<QAction>(QStringLiteral("MenuArchiveKeepOtherStations"))->isChecked());
        OpenWith({pass});
        Trigger(QStringLiteral("MenuArchiveAddLoad"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        QCOMPARE(Status(), QStringLiteral("Archive: 2 frames new, 45 already there"));
        QCOMPARE(ArchivedRecords().size(), 40U);
    }

    // A file that is no archive is named in the status line and left as it is.
    void aFileThatIsNoArchiveIsToldAndLeftAlone() {
        const std::string text = "shopping list\nmilk\n";
        folder_->Write("mission.sqlite", text);
        OpenWindow();
        OpenWith({ThreePasses()});
        Trigger(QStringLiteral("MenuArchiveAddLoad"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        QVERIFY2(Status().startsWith(ArchivePath() + QStringLiteral(": ")), qPrintable(Status()));
        QVERIFY(!Status().startsWith(QStringLiteral("Archive: ")));
        QCOMPARE(test::ReadFileBytes(ArchivePath().toStdString()), text);
        QVERIFY(Child<QAction>(QStringLiteral("MenuArchiveAddLoad"))->isEnabled());
    }

private:
    QString ThreePasses() const {
        const QString copy = QString::fromStdString(folder_->File("three-passes.kss"));
        if (!QFile::exists(copy)) QFile::copy(QStringLiteral(PELORIN_SAMPLES_DIR "/pelorin-three-passes.kss"), copy);
        return copy;
    }
};

int RunArchiveControllerTest(int argc, char** argv) {
    ArchiveControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ArchiveControllerTest.moc"
