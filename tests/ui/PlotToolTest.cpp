/*
 * Runs the decoder binary with --plot as a child process, with the display settings taken out of
 * its environment, then checks what it leaves behind: the exit code, the error text, and the chart
 * files. For a PNG it checks the signature, the size and the pixels of each series colour; for an
 * SVG, the viewBox and the legend text; for a PDF, the header. The helpers count pixels of an
 * exact colour and mark the image columns that hold it. This lets the time chart of the three-pass
 * sample be read as stretches of line with empty columns between them. A new temporary folder is
 * made before each test and released after it.
 */
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

#include "WindowTests.h"
#include "support/TempFolder.h"

using namespace pelorin;

namespace {

// The colours of the first and second charted channel.
const QColor kFirstSeries(0, 114, 178);
const QColor kSecondSeries(213, 94, 0);

// exitCode stays -1 and errors stays empty when Run gives up waiting, so a test expecting 0, 1 or
// 2 fails instead of passing.
struct ToolRun {
    int exitCode = -1;
    QString errors;
};

// Only exact colour matches count, so anti-aliased edge pixels in blended shades are left out.
int PixelsOf(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == color ? 1 : 0;
    }
    return count;
}

// The columns of the image that hold a pixel of the colour.
QList<bool> ColumnsWith(const QImage& image, const QColor& color) {
    // One entry per image column; a column is true once any row in it holds the colour.
    QList<bool> columns(image.width(), false);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == color) columns[x] = true;
        }
    }
    return columns;
}

}  // namespace

// pelorin-decode --plot: the chart window's chart drawn without a screen,
// for scripts and reports.
class PlotToolTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempFolder> folder_;

    QString Path(const char* name) const { return QString::fromStdString(folder_->File(name)); }
    static QString ThreePasses() { return QStringLiteral(PELORIN_SAMPLES_DIR "/pelorin-three-passes.kss"); }

    // Starts the tool and waits up to 60 s for it to finish. Standard error is decoded with the
    // local 8-bit codec, and standard output is never read.
    static ToolRun Run(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tool chooses its platform itself when none is named.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // With no display and no runtime directory, the run looks like one without a desktop
        // session; the test at 406 expects such a run to print nothing.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(PELORIN_DECODE_BINARY), arguments);
        // On timeout the default ToolRun is returned, with exit code -1.
        if (!tool.waitForFinished(60000)) return {};
        return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardError())};
    }
    // Returns an empty array when the file cannot be opened, so the prefix and content checks fail
    // instead of throwing.
    static QByteArray Bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Each test gets a folder of its own, so files from one test cannot satisfy the checks of
    // another.
    void init() { folder_ = std::make_unique<test::TempFolder>(); }
    void cleanup() { folder_.reset(); }

    void timeChartOfTwoChannelsShowsThePassesApart() {
        const ToolRun run = Run({QStringLiteral("--plot"), Path("passes.png"), QStringLiteral("--channels"),
                                 QStringLiteral("6,23"), QStringLiteral("--x"), QStringLiteral("time"), ThreePasses()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        // Nothing to tell of a run that worked, also without a desktop session.
        QCOMPARE(run.errors, QString());
        QVERIFY(Bytes(Path("passes.png")).startsWith("\x89PNG\r\n\x1a\n"));
        const QImage image(Path("passes.png"));
        // No --plot-size is passed here, so this is the size the tool draws at unless told
        // otherwise.
        QCOMPARE(image.size(), QSize(1200, 700));
        QVERIFY(PixelsOf(image, kFirstSeries) > 100);
        QVERIFY(PixelsOf(image, kSecondSeries) > 100);
        // Three passes, each a stretch of columns with the line, and empty columns between them.
        const QList<bool> columns = ColumnsWith(image.convertToFormat(QImage::Format_RGB32), kFirstSeries);
        // A stretch starts at each column that is coloured after one that is not. The gap counts
        // empty columns after the first coloured one and is only recorded when the next coloured
        // column arrives, so empty columns past the last stretch never count. Example: T T F F F T
        // gives 2 stretches and a longest gap of 3.
        int stretches = 0;
        int longestGap = 0;
        int gap = 0;
        bool inStretch = false;
        int firstColumn = -1;
        for (int x = 0; x < columns.size(); ++x) {
            if (columns[x] && firstColumn < 0) firstColumn = x;
            if (columns[x] && !inStretch) ++stretches;
            if (!columns[x] && firstColumn >= 0) ++gap;
            if (columns[x]) {
                longestGap = std::max(longestGap, gap);
                gap = 0;
            }
            inStretch = columns[x];
        }
        // The legend's sample line is a stretch of its own, over the chart's left end.
        QVERIFY2(stretches >= 3 && stretches <= 4, qPrintable(QString::number(stretches)));
        // The empty run between two passes must span more than 200 of the 1200 columns.
        QVERIFY(longestGap > 200);
    }

    void recordAxisAndOtherFormats() {
        ToolRun run = Run({QStringLiteral("--plot"), Path("records.svg"), QStringLiteral("--channels"),
                           QStringLiteral("Battery 1 Volt,3"), QStringLiteral("--x"), QStringLiteral("record"),
                           QStringLiteral("--plot-size"), QStringLiteral("800x400"), ThreePasses()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QXmlStreamReader svg(Bytes(Path("records.svg")));
        QString viewBox;
        while (!svg.atEnd()) {
            // Keeps the viewBox of the first start element that has one. Reading then goes on to
            // the end, so that hasError covers the whole document.
            if (svg.readNext() == QXmlStreamReader::StartElement && viewBox.isEmpty()) {
                viewBox = svg.attributes().value(QStringLiteral("viewBox")).toString();
            }
        }
        QVERIFY(!svg.hasError());
        // The viewBox matches the 800x400 asked for with --plot-size.
        QCOMPARE(viewBox, QStringLiteral("0 0 800 400"));

        // Picks a channel by number together with a start time; for a PDF, only the file header is
        // checked.
        run = Run({QStringLiteral("--plot"), Path("passes.pdf"), QStringLiteral("--channels"), QStringLiteral("6"),
                   QStringLiteral("--from"), QStringLiteral("2026-04-21T12:00:00Z"), ThreePasses()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QVERIFY(Bytes(Path("passes.pdf")).startsWith("%PDF-"));
    }

    // The test below runs once for each axis, with the same time window.
    void fromAndToChooseTheRecordsOnEitherAxis_data() {
        QTest::addColumn<QString>("axis");
        QTest::newRow("time") << QStringLiteral("time");
        QTest::newRow("record") << QStringLiteral("record");
    }
    void fromAndToChooseTheRecordsOnEitherAxis() {
        QFETCH(QString, axis);
        // The second pass alone: its legend tells its own extremes (7.19 V to 7.95 V, the load's 6.92 V to 8.21 V).
        const ToolRun run = Run({QStringLiteral("--plot"), Path("second.svg"), QStringLiteral("--channels"),
                                 QStringLiteral("6"), QStringLiteral("--x"), axis, QStringLiteral("--from"),
                                 QStringLiteral("2026-04-21T12:00:00Z"), QStringLiteral("--to"),
                                 QStringLiteral("2026-04-21T12:30:00Z"), ThreePasses()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QByteArray svg = Bytes(Path("second.svg"));
        QVERIFY(svg.contains("min 7.19"));
        QVERIFY(svg.contains("max 7.95"));
        // If the whole load had been drawn, the legend would show the load's maximum of 8.21.
        QVERIFY(!svg.contains("max 8.21"));
    }

    void aTimeWindowWithoutRecordsDrawsNothingAndFails() {
        const ToolRun run = Run({QStringLiteral("--plot"), Path("none.png"), QStringLiteral("--channels"),
                                 QStringLiteral("6"), QStringLiteral("--from"), QStringLiteral("2030-01-01"),
                                 ThreePasses()});
        // Exit code 1 marks a run whose arguments were valid but which found no records; usage
        // errors exit with 2.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QStringLiteral("no record in the time range asked for")), qPrintable(run.errors));
        // Nothing is written when there is nothing to draw.
        QVERIFY(!QFile::exists(Path("none.png")));
    }

    // The capture path is left out of each row; the test appends the sample capture to it.
    void usageErrorsSayWhatIsWrong_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no channels") << QStringList{QStringLiteral("--plot"), QStringLiteral("a.png")}
                                     << QStringLiteral("--plot needs --channels");
        QTest::newRow("unknown axis") << QStringList{QStringLiteral("--plot"), QStringLiteral("a.png"),
                                                     QStringLiteral("--channels"), QStringLiteral("6"),
                                                     QStringLiteral("--x"), QStringLiteral("days")}
                                      << QStringLiteral("--x: \"days\" is neither time nor record");
        QTest::newRow("other format") << QStringList{QStringLiteral("--plot"), QStringLiteral("a.gif"),
                                                     QStringLiteral("--channels"), QStringLiteral("6")}
                                      << QStringLiteral("--plot: a.gif is not a .png, .svg or .pdf name");
        QTest::newRow("bad size") << QStringList{QStringLiteral("--plot"), QStringLiteral("a.png"),
                                                 QStringLiteral("--channels"), QStringLiteral("6"),
                                                 QStringLiteral("--plot-size"), QStringLiteral("800")}
                                  << QStringLiteral("--plot-size: \"800\" is not WIDTHxHEIGHT");
        QTest::newRow("streamed") << QStringList{QStringLiteral("--plot"), QStringLiteral("a.png"),
                                                 QStringLiteral("--channels"), QStringLiteral("6"),
                                                 QStringLiteral("--stream"), QStringLiteral("--jsonl"),
                                                 QStringLiteral("-")}
                                  << QStringLiteral("--plot draws the records of one load; not with --stream");
    }
    void usageErrorsSayWhatIsWrong() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const ToolRun run = Run(arguments << ThreePasses());
        // Every row here is refused as a usage error, with exit code 2, before any chart is drawn.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(reason), qPrintable(run.errors));
    }

    // The output name is the same file as the input capture.
    void chartOverItsCaptureIsRefused() {
        QFile::copy(ThreePasses(), Path("passes.png"));
        const QByteArray before = Bytes(Path("passes.png"));
        const ToolRun run = Run({QStringLiteral("--plot"), Path("passes.png"), QStringLiteral("--channels"),
                                 QStringLiteral("6"), Path("passes.png")});
        QCOMPARE(run.exitCode, 2);
        // The refused run leaves the capture unchanged, byte for byte.
        QCOMPARE(Bytes(Path("passes.png")), before);
    }
};

// Runs every private slot of a new PlotToolTest and returns QTest::qExec's result, which is zero
// when all tests passed.
int RunPlotToolTest(int argc, char** argv) {
    PlotToolTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PlotToolTest.moc"
