#include <QAction>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QtTest>
#include <algorithm>
#include <clocale>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "ui/ChannelChart.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;

// The window started in a comma locale shows and writes the numbers the
// tool gives in that locale, however the C library's numeric locale is set.
class CommaLocaleTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    static QByteArray Contents(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
        return file.readAll();
    }

    // The tool's CSV and TLM of `record`, run in the German locale.
    static void RunTool(const QString& capture, int record, const QString& csv, const QString& tlm) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(PELORIN_DECODE_BINARY),
                   {QStringLiteral("--csv"), csv, QStringLiteral("--tlm"), tlm, QStringLiteral("--record"),
                    QString::number(record), capture});
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 0);
    }

    // The cells of a channel's column in the tool's CSV, below the units.
    static QStringList Column(const QByteArray& csv, int channel) {
        QStringList cells;
        const QList<QByteArray> lines = csv.split('\n');
        for (qsizetype line = 1; line < lines.size(); ++line) {
            const QList<QByteArray> row = lines[line].split(';');
            if (row.size() > channel) cells << QString::fromLatin1(row[channel]);
        }
        return cells;
    }

    static double CommaNumber(const QString& text) {
        return QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    }

private slots:
    void init() {
        SetUpWindow();
        // What QApplication does when the program is started with LC_ALL=de_DE.UTF-8.
        QVERIFY(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr);
    }
    void cleanup() {
        std::setlocale(LC_ALL, "C");
        TearDownWindow();
    }

    void valueBoxesStatisticsAndCsvEqualTheTool() {
        const QString capture = SamplePass();
        OpenWindow(',');
        OpenWith({capture});
        constexpr int kRecord = 5;
        window_->Document().ShowRecord(kRecord);
        Trigger(QStringLiteral("WriteCSVFile"));
        Trigger(QStringLiteral("WriteTLMFile"));
        const QString toolCsv = QString::fromStdString(folder_->File("tool.csv"));
        const QString toolTlm = QString::fromStdString(folder_->File("tool.tlm"));
        RunTool(capture, kRecord, toolCsv, toolTlm);

        // The TLM report holds every value box as it stands.
        QCOMPARE(Contents(QString::fromStdString(folder_->File("pass.tlm"))), Contents(toolTlm));
        QCOMPARE(Contents(QString::fromStdString(folder_->File("pass.csv"))), Contents(toolCsv));
        QCOMPARE(Value(6), QStringLiteral("8,14"));

        // A temperature below zero in part of the pass.
        constexpr int kChannel = 28;
        Child<QRadioButton>(QStringLiteral("Option1_%1").arg(kChannel))->click();
        const QStringList cells = Column(Contents(toolCsv), kChannel);
        const auto byValue = [](const QString& a, const QString& b) { return CommaNumber(a) < CommaNumber(b); };
        const QString minimum = *std::min_element(cells.begin(), cells.end(), byValue);
        const QString maximum = *std::max_element(cells.begin(), cells.end(), byValue);
        QVERIFY(minimum.startsWith(QLatin1Char('-')));
        const QRegularExpression statistics(
            QStringLiteral("^records 1 to %1:   min %2   max %3   mean -?\\d+,\\d\\d$")
                .arg(cells.size())
                .arg(QRegularExpression::escape(minimum), QRegularExpression::escape(maximum)));
        QVERIFY2(statistics.match(window_->Chart().StatisticsText()).hasMatch(),
                 qPrintable(window_->Chart().StatisticsText()));
    }
};

int RunCommaLocaleTest(int argc, char** argv) {
    CommaLocaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CommaLocaleTest.moc"
