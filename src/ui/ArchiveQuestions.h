#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace pelorin::ui {

// The questions of choosing a team archive; the tests put their own in.
class ArchiveQuestions {
public:
    virtual ~ArchiveQuestions() = default;
    // A PostgreSQL address, offered `proposal`; nothing is a cancel.
    virtual std::optional<QString> ChooseTeamArchive(QWidget* parent, const QString& proposal) = 0;
    // The password for the archive named; nothing is a cancel.
    virtual std::optional<QString> AskPassword(QWidget* parent, const QString& archiveName) = 0;
};

}  // namespace pelorin::ui
