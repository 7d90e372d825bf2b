/*
 * Runs every window test class in one QApplication and exits with 1 if any class failed.
 */
#include <QApplication>

#include "WindowTests.h"

// The window's test classes in one program, each run as QTEST_MAIN would.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    int failures = 0;
    for (const auto run : {RunTelemetryDocumentTest, RunMainWindowTest, RunLoadControllerTest,
                             RunExportControllerTest, RunCommaLocaleTest, RunChannelChartTest,
                             RunKeyboardTest, RunLinkControllerTest, RunUserFileLocationsTest, RunChartWindowTest,
                             RunPlotToolTest, RunArchiveControllerTest, RunArchiveChartTest, RunPassListTest,
                             RunLimitsWindowTest, RunAccessibilityTest}) {
        // Every class runs even after an earlier one fails, and their failure results add up.
        failures += run(argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
