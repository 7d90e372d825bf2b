#include <QAccessible>
#include <QAccessibleInterface>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QtTest>

#include "WindowFixture.h"
#include "telemetry/UtcTime.h"
#include "ui/ArchiveController.h"
#include "ui/ChannelChart.h"
#include "ui/ChartPlot.h"
#include "ui/ChartWindow.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;

// The window on a screen of 1280 × 720 (small-screen.json), lower than its
// layout with the menu: the frame fits the screen and the layout scrolls
// inside, nothing above the top edge or below the bottom; the chart window
// opens beside it, not over the table.
class SmallScreenTest : public QObject, public test::WindowFixture {
    Q_OBJECT

    // The scroll bars a screen reader finds under `node`, those without a name by object and parent.
    static void FindScrollBars(QAccessibleInterface* node, int& bars, QStringList& nameless) {
        if (node == nullptr || node->state().invisible) return;
        if (node->role() == QAccessible::ScrollBar) {
            ++bars;
            if (node->text(QAccessible::Name).trimmed().isEmpty()) {
                const QObject* object = node->object();
                nameless << QStringLiteral("%1 in %2").arg(object != nullptr ? object->objectName() : QString(),
                                                          object != nullptr && object->parent() != nullptr
                                                              ? object->parent()->objectName()
                                                              : QString());
            }
        }
        for (int i = 0; i < node->childCount(); ++i) FindScrollBars(node->child(i), bars, nameless);
    }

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
        auto* scroller = Child<QScrollArea>(QStringLiteral("WindowScroller"));
        // The layout, the status row and the menu are higher than the screen.
        QVERIFY(content->height() + (window_->height() - scroller->height()) > available.height());
        QVERIFY2(available.contains(window_->frameGeometry()),
                 qPrintable(QStringLiteral("frame from %1 to %2").arg(window_->frameGeometry().top())
                                .arg(window_->frameGeometry().bottom())));
        QCOMPARE(window_->minimumSize(), window_->maximumSize());
        // The chart at the bottom of the layout is reached by scrolling: the whole layout is there to see.
        QScrollBar* bar = scroller->verticalScrollBar();
        QVERIFY(bar->isVisible());
        bar->setValue(bar->maximum());
        QWidget* smallChart = &window_->Chart();
        const QRect chartInView(smallChart->mapTo(scroller->viewport(), QPoint(0, 0)), smallChart->size());
        QVERIFY(scroller->viewport()->rect().contains(chartInView));
        QVERIFY(content->width() <= scroller->viewport()->width());

        // The chart window opens wide enough for its legend and its hint, whole on the screen.
        window_->move(0, 0);
        QCoreApplication::processEvents();
        ui::ChartWindow* chart = window_->OpenChartWindow();
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        QVERIFY(available.contains(chart->frameGeometry()));
        chart->Plot().replot();
        const int legendRoom = chart->Plot().axisRects().front()->width();
        QVERIFY2(legendRoom >= chart->Plot().LegendWidth(),
                 qPrintable(QStringLiteral("%1 for %2").arg(legendRoom).arg(chart->Plot().LegendWidth())));
        QStatusBar* hint = chart->statusBar();
        QVERIFY(hint->width() >= hint->fontMetrics().horizontalAdvance(hint->currentMessage()));
        // There it covers the table: a pass a click in it opens is told in it.
        QVERIFY(chart->frameGeometry().intersects(window_->frameGeometry()));
        Trigger(QStringLiteral("MenuArchiveAddLoad"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Archive().IsAdding(), 30000);
        const auto first = StampMicroseconds(window_->Document().Records().At(1).Timestamp);
        QVERIFY(first.has_value());
        emit chart->archivedRecordClicked(*first / 1000);
        QVERIFY2(hint->currentMessage().startsWith(QStringLiteral("Opened in the main window: Archive: 1 pass, 40 records")),
                 qPrintable(hint->currentMessage()));
    }

    // The status line (where out-of-limits channels and every archive result
    // are told) and the record stepper never scroll away: they stand below
    // the scrolled layout, whole inside the window, wherever it is scrolled.
    void statusLineAndRecordStepperStayInViewWhileTheLayoutScrolls() {
        OpenWindow();
        OpenWith({SamplePass()});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QCoreApplication::processEvents();
        auto* scroller = Child<QScrollArea>(QStringLiteral("WindowScroller"));
        QScrollBar* bar = scroller->verticalScrollBar();
        QVERIFY(bar->isVisible());
        for (const int scrolled : {bar->minimum(), bar->maximum()}) {
            bar->setValue(scrolled);
            QCoreApplication::processEvents();
            for (const QString& name : {QStringLiteral("Text4"), QStringLiteral("Text2"), QStringLiteral("HScroll1"),
                                        QStringLiteral("Command1")}) {
                auto* widget = Child<QWidget>(name);
                const QRect inWindow(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size());
                const QString where = QStringLiteral("%1 at %2,%3 scrolled to %4")
                                          .arg(name).arg(inWindow.x()).arg(inWindow.y()).arg(scrolled);
                QVERIFY2(widget->isVisible(), qPrintable(where));
                QVERIFY2(!scroller->isAncestorOf(widget), qPrintable(where));
                QVERIFY2(window_->rect().contains(inWindow), qPrintable(where));
            }
        }
        // Each scroll bar a screen reader meets has a name, those of the scrolled layout too.
        int bars = 0;
        QStringList nameless;
        FindScrollBars(QAccessible::queryAccessibleInterface(window_.get()), bars, nameless);
        QVERIFY2(bars >= 2, qPrintable(QString::number(bars)));
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral(", "))));
        // What it tells is there to read.
        window_->Document().ShowRecord(20);
        QCOMPARE(Counter(), QStringLiteral("#20 / 40"));
    }
};

QTEST_MAIN(SmallScreenTest)
#include "SmallScreenTest.moc"
