#pragma once

// Each runs one class of window tests with the program's arguments and
// returns its number of failures.
int RunTelemetryDocumentTest(int argc, char** argv);
int RunMainWindowTest(int argc, char** argv);
int RunLoadControllerTest(int argc, char** argv);
int RunExportControllerTest(int argc, char** argv);
int RunCommaLocaleTest(int argc, char** argv);
int RunLinkControllerTest(int argc, char** argv);
int RunChannelChartTest(int argc, char** argv);
int RunKeyboardTest(int argc, char** argv);
int RunUserFileLocationsTest(int argc, char** argv);
int RunChartWindowTest(int argc, char** argv);
int RunPlotToolTest(int argc, char** argv);
int RunArchiveControllerTest(int argc, char** argv);
int RunArchiveChartTest(int argc, char** argv);
int RunPassListTest(int argc, char** argv);
int RunLimitsWindowTest(int argc, char** argv);
int RunAccessibilityTest(int argc, char** argv);
