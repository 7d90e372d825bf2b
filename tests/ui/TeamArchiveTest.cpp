// The window on a team archive: run by with-postgres.sh, whose server has a
// database open to the test's user and one that asks for a password.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <cstdlib>
#include <deque>

#include "WindowFixture.h"
#include "archive/OpenArchive.h"
#include "ui/ArchiveChoice.h"
#include "ui/ArchiveController.h"
#include "ui/ArchiveChartControls.h"
#include "ui/ArchiveQuestions.h"
#include "ui/ChartPlot.h"
#include "ui/ChartWindow.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;

namespace {

// Answers from queues; an empty queue is a cancel. Counts what was asked.
class FakeArchiveQuestions : public ui::ArchiveQuestions {
public:
    std::optional<QString> ChooseTeamArchive(QWidget*, const QString& proposal) override {
        proposals << proposal;
        return Next(addresses);
    }
    std::optional<QString> AskPassword(QWidget*, const QString& archiveName, const QString& whyAgain) override {
        passwordQuestions << archiveName;
        reasons << whyAgain;
        return Next(passwords);
    }

    std::deque<QString> addresses;
    std::deque<QString> passwords;
    QStringList proposals;
    QStringList passwordQuestions;
    // Why each question was asked again; empty for a first one.
    QStringList reasons;

private:
    static std::optional<QString> Next(std::deque<QString>& answers) {
        if (answers.empty()) return std::nullopt;
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

QString Env(const char* name) { return QString::fromUtf8(qgetenv(name)); }

std::int64_t RecordsIn(const std::string& address, const std::string& password = {}) {
    ArchiveResult opened;
    const auto archive = OpenMissionArchive(address, opened, password);
    if (archive == nullptr) qFatal("%s", opened.error.c_str());
    std::int64_t records = 0;
    const ArchiveResult read = archive->ReadRecords({}, [&](const ArchivedRecord&) {
        ++records;
        return true;
    });
    if (!read.Ok()) qFatal("%s", read.error.c_str());
    return records;
}

}  // namespace

class TeamArchiveTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private slots:
    void init() {
        SetUpWindow();
        questions_ = FakeArchiveQuestions();
        archiveQuestions_ = &questions_;
        // No ~/.pgpass of the machine's answers for the tests.
        qputenv("PGPASSFILE", folder_->File("no-pgpass").c_str());
        if (Env("PELORIN_TEST_POSTGRES").isEmpty()) QSKIP("runs under with-postgres.sh");
    }
    void cleanup() {
        TearDownWindow();
        qunsetenv("PGPASSFILE");
    }

    // Opened, the team archive takes the window's adds; its address (and
    // not the local archive) is what the next run offers; "Use the Local
    // Archive" goes back.
    void aTeamArchiveTakesTheAddsUntilTheLocalOneIsChosen() {
        questions_.addresses = {Env("PELORIN_TEST_POSTGRES")};
        OpenWindow();
        OpenTeamArchive();
        QVERIFY(window_->ArchiveInUse().UsesTeamArchive());
        QVERIFY2(Status().startsWith(QStringLiteral("Archive: PostgreSQL archive pelorin on ")), qPrintable(Status()));
        QVERIFY(Child<QAction>(QStringLiteral("MenuArchiveUseLocal"))->isEnabled());

        OpenWith({SamplePass()});
        const std::int64_t before = RecordsIn(Env("PELORIN_TEST_POSTGRES").toStdString());
        Trigger(QStringLiteral("MenuArchiveAddLoad"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        QCOMPARE(Status(), QStringLiteral("Archive: 40 frames new, 0 already there"));
        QCOMPARE(RecordsIn(Env("PELORIN_TEST_POSTGRES").toStdString()) - before, 40);
        QVERIFY(!QFile::exists(ArchivePath()));

        Trigger(QStringLiteral("MenuArchiveUseLocal"));
        QVERIFY(!window_->ArchiveInUse().UsesTeamArchive());
        QCOMPARE(Status(), QStringLiteral("Archive: the local archive ") + ArchivePath());
        Trigger(QStringLiteral("MenuArchiveAddLoad"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        QCOMPARE(RecordsIn(ArchivePath().toStdString()), 40);

        window_.reset();
        OpenWindow();
        Trigger(QStringLiteral("MenuArchiveOpenTeam"));
        QCOMPARE(questions_.proposals.last(), Env("PELORIN_TEST_POSTGRES"));
    }

    // A chart window over the archive reads the team's; when the window goes
    // back to the local archive (empty here), so does the chart.
    void theArchiveChartReadsTheArchiveInUse() {
        questions_.addresses = {Env("PELORIN_TEST_POSTGRES")};
        OpenWindow();
        OpenTeamArchive();
        OpenWith({SamplePass()});
        Trigger(QStringLiteral("MenuArchiveAddLoad"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);

        ui::ChartWindow* chart = window_->OpenChartWindow();
        chart->ArchiveControls().RangeBox().setCurrentIndex(4);
        QCOMPARE(chart->ArchiveControls().RangeBox().currentText(), QStringLiteral("since launch"));
        chart->ArchiveControls().SourceBox().setCurrentIndex(1);
        const ChartModel& model = chart->Plot().Model();
        QTRY_VERIFY_WITH_TIMEOUT(!model.Series().keys.empty(), 30000);
        QVERIFY(!chart->EmptyRangeLabel().isVisible());

        // A click on the sixth record opens its pass from the team archive there.
        QCOMPARE(model.Series().keys.size(), 40U);
        emit chart->Plot().recordClicked(model.Series().records[5]);
        QCOMPARE(window_->Document().Records().RecordCount(), 40);
        QCOMPARE(window_->Document().ShownRecord(), 6);
        QVERIFY2(Status().startsWith(QStringLiteral("Archive: 1 pass, 40 records")), qPrintable(Status()));

        Trigger(QStringLiteral("MenuArchiveUseLocal"));
        QVERIFY(chart->ShowsArchive());
        QTRY_VERIFY_WITH_TIMEOUT(chart->EmptyRangeLabel().isVisible(), 30000);
        QVERIFY(model.Series().keys.empty());
    }

    // The server asks: the user is asked, the answer opens it, and it is
    // nowhere on disk; a wrong one is asked for again with the server's
    // reason; a cancel leaves the archive in use.
    void aPasswordIsAskedForAndNeverKept() {
        const QString locked = Env("PELORIN_TEST_POSTGRES_LOCKED");
        const QString password = Env("PELORIN_TEST_POSTGRES_PASSWORD");
        QVERIFY(!password.isEmpty());
        struct Case {
            const char* name;
            std::deque<QString> passwords;
            int questions;
            bool opened;
        };
        const QString wrong = QStringLiteral("Wr0ngSecret");
        const Case cases[] = {
            {"right", {password}, 1, true},
            {"wrong, then cancelled", {wrong}, 2, false},
            {"wrong, then right", {wrong, password}, 2, true},
            {"cancelled", {}, 1, false},
        };
        for (const Case& c : cases) {
            window_.reset();
            questions_.addresses = {locked};
            questions_.passwords = c.passwords;
            questions_.passwordQuestions.clear();
            questions_.reasons.clear();
            OpenWindow();
            OpenTeamArchive();
            QCOMPARE(questions_.passwordQuestions.size(), c.questions);
            QVERIFY2(questions_.reasons.first().isEmpty(), c.name);
            for (qsizetype again = 1; again < questions_.reasons.size(); ++again) {
                const QString& why = questions_.reasons[again];
                QVERIFY2(why.contains(QStringLiteral("password")) && !why.contains(wrong), qPrintable(why));
            }
            QCOMPARE(window_->ArchiveInUse().UsesTeamArchive(), c.opened);
            const QString status = Status();
            QVERIFY2(!status.contains(password) && !status.contains(QStringLiteral("Wr0ngSecret")), c.name);
            if (!c.opened) QVERIFY2(status.endsWith(QStringLiteral("; the archive in use stays")), qPrintable(status));
        }
        window_.reset();
        QFile settings(QString::fromStdString(folder_->File("settings.ini")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray kept = settings.readAll();
        QVERIFY(kept.contains("pelorin_team"));
        QVERIFY(!kept.contains(password.toUtf8()));
    }

    // A password in the address opens the archive and is not remembered; a
    // .pgpass file answers without a question.
    void aPasswordInTheAddressOrInPgpassIsNotAskedFor() {
        const QString password = Env("PELORIN_TEST_POSTGRES_PASSWORD");
        const QString withPassword = Env("PELORIN_TEST_POSTGRES_LOCKED") + QStringLiteral("&password=") + password;
        questions_.addresses = {withPassword};
        OpenWindow();
        OpenTeamArchive();
        QVERIFY(window_->ArchiveInUse().UsesTeamArchive());
        QVERIFY(questions_.passwordQuestions.isEmpty());
        window_.reset();
        QFile settings(QString::fromStdString(folder_->File("settings.ini")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().contains(password.toUtf8()));

        const QString pgpass = QString::fromStdString(folder_->File("pgpass"));
        QFile file(pgpass);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("*:*:pelorin_team:pelorin_team:%1\n").arg(password).toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("PGPASSFILE", pgpass.toUtf8());
        questions_.addresses = {Env("PELORIN_TEST_POSTGRES_LOCKED")};
        OpenWindow();
        OpenTeamArchive();
        QVERIFY(window_->ArchiveInUse().UsesTeamArchive());
        QVERIFY(questions_.passwordQuestions.isEmpty());
    }

    // A server that is not there is told in one line; the window loads on.
    void aServerThatCannotBeReachedLeavesTheLocalArchive() {
        questions_.addresses = {QStringLiteral("postgresql:///pelorin?host=/nonexistent/socket-dir")};
        OpenWindow();
        OpenTeamArchive();
        QVERIFY(!window_->ArchiveInUse().UsesTeamArchive());
        QVERIFY2(Status().startsWith(QStringLiteral("Cannot open the PostgreSQL archive pelorin")), qPrintable(Status()));
        QVERIFY(!Status().contains(QLatin1Char('\n')));
        OpenWith({SamplePass()});
        QCOMPARE(window_->Document().Records().RecordCount(), 40);
    }

private:
    void OpenTeamArchive() {
        QSignalSpy finished(&window_->ArchiveInUse(), &ui::ArchiveChoice::tryFinished);
        Trigger(QStringLiteral("MenuArchiveOpenTeam"));
        QVERIFY(finished.wait(30000));
    }

    FakeArchiveQuestions questions_;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TeamArchiveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TeamArchiveTest.moc"
