/*
 * Asks for a team archive's address and for its password with Qt's input dialogs, each giving
 * nothing when cancelled.
 */
#include "ui/QtArchiveQuestions.h"

#include <QInputDialog>
#include <QLineEdit>

namespace pelorin::ui {

std::optional<QString> QtArchiveQuestions::ChooseTeamArchive(QWidget* parent, const QString& proposal) {
    bool ok = false;
    const QString address = QInputDialog::getText(
        parent, QStringLiteral("Open Team Archive"),
        QStringLiteral("PostgreSQL address (e.g. postgresql://me@archive.example.org/pelorin);\n"
                       "a password is asked for when the server wants one, or read from ~/.pgpass:"),
        QLineEdit::Normal, proposal, &ok);
    // Cancel and an address of only spaces both give nothing; otherwise the address comes back
    // without its outer spaces.
    if (!ok || address.trimmed().isEmpty()) return std::nullopt;
    return address.trimmed();
}

std::optional<QString> QtArchiveQuestions::AskPassword(QWidget* parent, const QString& archiveName,
                                                       const QString& whyAgain) {
    // The prompt's label underlines the letter after an "&": an address
    // such as host=/run/pg&user=team is shown as it is written.
    QString shown = archiveName;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QString why = whyAgain;
    why.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString question = QStringLiteral("Password for %1 (kept for this run only):").arg(shown);
    bool ok = false;
    // A non-empty whyAgain puts its words and "Try again." above the question; the choice is made
    // on the raw text, the shown words are the escaped ones.
    const QString password = QInputDialog::getText(
        parent, QStringLiteral("Archive Password"),
        whyAgain.isEmpty() ? question : why + QStringLiteral("\n\nTry again. ") + question, QLineEdit::Password,
        QString(), &ok);
    // Only Cancel gives nothing; an accepted empty password comes back as an empty string, so the
    // caller can tell the two apart.
    if (!ok) return std::nullopt;
    return password;
}

}  // namespace pelorin::ui
