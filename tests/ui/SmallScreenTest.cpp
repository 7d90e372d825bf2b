#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "WindowFixture.h"
#include "ui/ChartWindow.h"

using namespace pelorin;

// The window on a screen of 1280 × 720 (small-screen.json), lower than its
// layout with the menu: the frame fits the screen and the layout scrolls
// inside, nothing above the top edge or below the bottom; the chart window
// opens beside it, not over the table.
class SmallScreenTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    void windowFitsTheScreenAndItsLayoutScrolls() {
        OpenWindow();
        OpenWith({SamplePass()});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QCoreApplication::processEvents();
        const QRect available = window_->screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(1280, 720));
        auto* content = Child<QWidget>(QStringLiteral("WindowContent"));
        // The layout and the menu are higher than the screen.
        QVERIFY(content->height() + window_->menuWidget()->height() > available.height());
        QVERIFY2(available.contains(window_->frameGeometry()),
                 qPrintable(QStringLiteral("frame from %1 to %2").arg(window_->frameGeometry().top())
                                .arg(window_->frameGeometry().bottom())));
        QCOMPARE(window_->minimumSize(), window_->maximumSize());
        // The bottom row is reached by scrolling: the whole layout is there to see.
        auto* scroller = Child<QScrollArea>(QStringLiteral("WindowScroller"));
        QScrollBar* bar = scroller->verticalScrollBar();
        QVERIFY(bar->isVisible());
        bar->setValue(bar->maximum());
        auto* status = Child<QWidget>(QStringLiteral("Text4"));
        const QRect statusInView(status->mapTo(scroller->viewport(), QPoint(0, 0)), status->size());
        QVERIFY(scroller->viewport()->rect().contains(statusInView));
        QVERIFY(content->width() <= scroller->viewport()->width());

        // The chart window goes where the table is not.
        window_->move(0, 0);
        QCoreApplication::processEvents();
        ui::ChartWindow* chart = window_->OpenChartWindow();
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        QVERIFY(!chart->frameGeometry().intersects(window_->frameGeometry()));
        QVERIFY(available.contains(chart->frameGeometry()));
    }
};

QTEST_MAIN(SmallScreenTest)
#include "SmallScreenTest.moc"
