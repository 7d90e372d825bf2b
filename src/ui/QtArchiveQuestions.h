#pragma once

#include "ui/ArchiveQuestions.h"

namespace pelorin::ui {

// The questions as Qt's input dialogs; the password is typed hidden.
class QtArchiveQuestions : public ArchiveQuestions {
public:
    std::optional<QString> ChooseTeamArchive(QWidget* parent, const QString& proposal) override;
    std::optional<QString> AskPassword(QWidget* parent, const QString& archiveName, const QString& whyAgain) override;
};

}  // namespace pelorin::ui
