#include "ui/DumpPage.h"

#include <QFontDatabase>
#include <QPlainTextEdit>

#include "telemetry/FrameDump.h"
#include "ui/Latin1Text.h"
#include "ui/TelemetryDocument.h"
#include "ui/Twips.h"
#include "ui/WidgetStyling.h"

namespace pelorin::ui {

DumpPage::DumpPage(const TelemetryDocument& document, int topTwips)
    : document_(document), dump_(new QPlainTextEdit(this)) {
    dump_->setObjectName(QStringLiteral("Text3"));
    dump_->setAccessibleName(QStringLiteral("Frame dump"));
    dump_->setGeometry(TwipsRect(120, 480 - topTwips, 9975, 5055));
    dump_->setReadOnly(true);
    // Wrapped at the view's width: a frame of megabytes is never laid out
    // as one line, which Qt's text layout cannot draw.
    dump_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    dump_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    dump_->setUndoRedoEnabled(false);
    dump_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dump_->setFont(SizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 8.25));
    connect(&document, &TelemetryDocument::recordsReset, this, &DumpPage::ContentChanged);
}

void DumpPage::ContentChanged() {
    changed_ = true;
    ShowWhenVisible();
}

void DumpPage::ShowWhenVisible() {
    // Another tab on top keeps this page hidden.
    if (!changed_ || isHidden()) return;
    dump_->setPlainText(Latin1(DumpTextWithMarks(document_.Workspace().Shared)));
    changed_ = false;
}

}  // namespace pelorin::ui
