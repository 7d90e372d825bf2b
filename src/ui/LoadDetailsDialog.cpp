/*
 * A modeless, read-only text window for the load details. The constructor puts a wrapping text
 * view in the system's fixed font above a Close button. Each call to ShowText replaces the text
 * and brings the window to the front.
 */
#include "ui/LoadDetailsDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace pelorin::ui {

LoadDetailsDialog::LoadDetailsDialog(QWidget* parent) : QDialog(parent), text_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("LoadDetails"));
    setWindowTitle(QStringLiteral("Load Details"));
    text_->setObjectName(QStringLiteral("LoadDetailsText"));
    text_->setReadOnly(true);
    // Paths can be long: wrapped, never laid out as one wide line.
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close only hides the dialog without deleting it, so the same instance can be shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    resize(560, 320);
}

void LoadDetailsDialog::ShowText(const QString& text) {
    text_->setPlainText(text);
    // show alone would leave an already visible window behind others; raise and activateWindow
    // bring it to the front.
    show();
    raise();
    activateWindow();
}

QString LoadDetailsDialog::Text() const { return text_->toPlainText(); }

}  // namespace pelorin::ui
