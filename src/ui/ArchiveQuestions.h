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
    // The password for the archive named (shown as it is written); nothing
    // is a cancel. `whyAgain`: why the password given before did not open it,
    // empty at the first question.
    virtual std::optional<QString> AskPassword(QWidget* parent, const QString& archiveName, const QString& whyAgain) = 0;
};

}  // namespace pelorin::ui
