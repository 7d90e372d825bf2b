/*
 * Turns a LoadReport into the status line, the text for its tool tip and the per-file details. It
 * adds what the report cannot know: how many files were chosen, whether the user cancelled, and
 * the packet log path. Files that could not be read are counted from the report's file entries.
 * Files the load never reached are the chosen count minus those entries.
 */
#include "ui/LoadSummary.h"

#include "telemetry/Utf8Text.h"
#include "ui/LocalPath.h"

namespace pelorin::ui {

QString Counted(qint64 count, const QString& singular, const QString& plural) {
    // Only a count of exactly 1 takes the singular, so 0 gives "0 records".
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

LoadSummary::LoadSummary(LoadReport report, int chosenFiles, bool cancelled, QString packetLogPath)
    : report_(std::move(report)),
      chosenFiles_(chosenFiles),
      cancelled_(cancelled),
      packetLogPath_(std::move(packetLogPath)) {}

// Files with an entry that could be read; files a cancel kept from being reached have no entry and
// count as neither read nor unread.
int LoadSummary::ReadFiles() const { return static_cast<int>(report_.Files().size()) - UnreadFiles(); }

int LoadSummary::UnreadFiles() const {
    int unread = 0;
    for (const FileReport& file : report_.Files()) {
        if (file.CouldNotRead()) ++unread;
    }
    return unread;
}

QString LoadSummary::CancelNote() const {
    // Example: 5 files chosen and a cancel after 2 entries gives "load cancelled, 3 files not
    // read".
    const qint64 notRead = chosenFiles_ - static_cast<qint64>(report_.Files().size());
    return QStringLiteral("load cancelled, ") +
           Counted(notRead, QStringLiteral("file not read"), QStringLiteral("files not read"));
}

QString LoadSummary::Short() const {
    const QString records = Counted(report_.Records(), QStringLiteral("record"), QStringLiteral("records"));
    const QString files = Counted(chosenFiles_, QStringLiteral("file"), QStringLiteral("files"));
    // Example: 10 records, 4 files chosen, a cancel after 3 entries with none unread gives "10
    // records from 3 of 4 files; load cancelled, 1 file not read".
    const bool whole = UnreadFiles() == 0 && !cancelled_;
    const QString text = whole ? records + QStringLiteral(" loaded from ") + files
                               : records + QStringLiteral(" from %1 of ").arg(ReadFiles()) + files;
    return text + Notes();
}

QString LoadSummary::Notes() const {
    QString text;
    if (UnreadFiles() > 0) {
        text += QStringLiteral("; ") + Counted(UnreadFiles(), QStringLiteral("file could not be read"),
                                               QStringLiteral("files could not be read"));
    }
    if (cancelled_) text += QStringLiteral("; ") + CancelNote();
    if (const qint64 passedOver = report_.PassedOverFrames(); passedOver > 0) {
        text += QStringLiteral("; ") +
                Counted(passedOver, QStringLiteral("frame passed over"), QStringLiteral("frames passed over"));
    }
    // This tells only that some packet log write failed, not how many.
    if (report_.PacketLogFailures() > 0) text += QStringLiteral("; packet log not written");
    return text;
}

QString LoadSummary::Whole() const {
    // The report's text is a std::string and goes through FromLocalPath for display.
    QString text = FromLocalPath(report_.StatusText());
    if (cancelled_) text += QStringLiteral("; ") + CancelNote();
    return text;
}

QString LoadSummary::Details() const {
    QString text = FromLocalPath(report_.SummaryText());
    // The cancel note ends with a newline so it stands as its own line after the report's summary.
    if (cancelled_) text += CancelNote() + QLatin1Char('\n');
    if (!packetLogPath_.isEmpty()) {
        // Control characters in the path are escaped before it is shown.
        text += QStringLiteral("Packet log: ") + FromLocalPath(EscapeControlCharacters(LocalPath(packetLogPath_))) +
                QLatin1Char('\n');
    }
    return text;
}

}  // namespace pelorin::ui
