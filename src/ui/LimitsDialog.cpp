/*
 * Lays out a selectable, wrapping label above a button box with Close and Reload. The dialog reads
 * nothing itself: Reload only emits reloadRequested, and whoever handles it calls Show again to
 * refresh the text.
 */
#include "ui/LimitsDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin::ui {

LimitsDialog::LimitsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LimitsDialog"));
    setWindowTitle(QStringLiteral("Limits"));
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("LimitsText"));
    text_->setAccessibleName(QStringLiteral("Limits file"));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    reload_ = buttons->addButton(QStringLiteral("&Reload"), QDialogButtonBox::ActionRole);
    reload_->setObjectName(QStringLiteral("LimitsReload"));
    reload_->setAccessibleName(QStringLiteral("Reload the limits file"));
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("Close"));
    connect(reload_, &QPushButton::clicked, this, &LimitsDialog::reloadRequested);
    // Close has the reject role, so clicking it emits rejected; closing hides the dialog, which
    // stays to be shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    resize(560, 160);
}

void LimitsDialog::Show(const QString& path, const QString& problem, std::size_t channelsWithLimits) {
    QString text = QStringLiteral("Limits file: ") + path + QStringLiteral("\n\n");
    // A fault replaces the channel count, since no limits are used then; the count reads "1
    // channel has limits" or, for three, "3 channels have limits".
    if (!problem.isEmpty()) {
        text += problem + QStringLiteral("\nNo limits are used until the file is mended and reloaded.");
    } else {
        text += channelsWithLimits == 1 ? QStringLiteral("1 channel has limits.")
                                        : QStringLiteral("%1 channels have limits.").arg(channelsWithLimits);
    }
    text_->setText(text);
    // Shown modeless each time and brought forward, even when it is already open behind the
    // window.
    show();
    raise();
    activateWindow();
}

QString LimitsDialog::Text() const { return text_->text(); }

}  // namespace pelorin::ui
