#include "ui/AboutWindow.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include "ui/Twips.h"
#include "ui/WidgetStyling.h"

namespace pelorin::ui {
namespace {

constexpr const char* kDisclaimer =
    "THIS PROGRAM IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT "
    "LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. THE "
    "ENTIRE RISK AS TO THE QUALITY AND PERFORMANCE OF THE PROGRAM, AND TO THE CORRECTNESS OF THE VALUES IT "
    "SHOWS, IS WITH YOU. IN NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY "
    "ARISING FROM THE USE OF THIS PROGRAM.";

// This is the shared x of the value column; the captions at 120 are 1080 wide, so the values begin
// 60 units after their right edge.
constexpr int kAddressX = 1260;

// The default width and height are in the same units as x and y, and the parent takes ownership of
// the label.
QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, int width = 3735, int height = 255) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(TwipsRect(x, y, width, height));
    return label;
}

// Opens the address in the user's browser or mail program.
QLabel* AddLinkLabel(QWidget* parent, const QString& text, const QString& address, int x, int y) {
    // The caption is HTML-escaped because the label renders rich text; the address goes unchanged
    // into the href.
    QLabel* label = AddLabel(parent, QStringLiteral("<a href=\"%1\">%2</a>").arg(address, text.toHtmlEscaped()), x, y,
                             2800);
    // Rich text makes the anchor show as a link rather than as markup, and with external links
    // enabled a click is handed to the system.
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(true);
    label->setToolTip(address);
    return label;
}

// A path shortened in its middle where it is too long for the line; whole in
// its tooltip, and selectable to be copied.
QLabel* AddPathLabel(QWidget* parent, const QString& path, int x, int y, int width) {
    QLabel* label = AddLabel(parent, QString(), x, y, width);
    // Elision uses the label's width, which exists only after AddLabel set its geometry, so the
    // text is filled in afterwards.
    label->setText(QFontMetrics(label->font()).elidedText(path, Qt::ElideMiddle, label->width()));
    label->setToolTip(path);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A small drawing of a satellite with its solar panels over the earth's limb.
QPixmap SatellitePicture(QSize size) {
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 225, 250));
    // The ellipse is centred at 1.9 times the height with a radius of 1.1 times it, so its top
    // lies at 0.8 times the height and only that arc shows as the limb.
    painter.drawEllipse(QPointF(size.width() * 0.5, size.height() * 1.9), size.width() * 1.1, size.height() * 1.1);
    const QPointF centre(size.width() * 0.5, size.height() * 0.42);
    // After this, the body and panels are drawn around the centre point and tilted 18 degrees
    // anticlockwise.
    painter.translate(centre);
    painter.rotate(-18);
    painter.setPen(QPen(QColor(40, 40, 60), 1.5));
    painter.setBrush(QColor(30, 60, 140));
    for (const int side : {-1, 1}) {
        // The right panel spans x 34 to 124 and the left spans -124 to -34, and each line joins
        // the body's edge at ±22 to its panel.
        painter.drawRect(QRectF(side > 0 ? 34 : -124, -22, 90, 44));
        painter.drawLine(QPointF(side * 22, 0), QPointF(side * 34, 0));
    }
    painter.setBrush(QColor(210, 210, 215));
    painter.drawRect(QRectF(-22, -22, 44, 44));
    painter.drawLine(QPointF(0, -22), QPointF(0, -60));
    painter.drawEllipse(QPointF(0, -62), 3, 3);
    return picture;
}

}  // namespace

// The window flags give a dialog with only a title and a close button.
AboutWindow::AboutWindow(const QString& packetLogPath)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    // The window is constructed without a parent and deletes itself, so a pointer to it dangles
    // once the window is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Px(8580), Px(5385));
    // Closed with Esc as a dialog is.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // Without auto-fill, the white window colour set below would not be painted.
    setAutoFillBackground(true);
    setFont(SizedFont(font(), 8.25));
    SetPaletteColor(this, QPalette::Window, Qt::white);

    QLabel* title = AddLabel(this, QStringLiteral("Pelorin Telemetry Decoder"), 120, 120, 3735, 375);
    title->setFont(SizedFont(title->font(), 13.5));
    AddLabel(this, QStringLiteral("Copyright (C) 2016 N0CALL"), 120, 600);
    AddLabel(this, QStringLiteral("All rights reserved."), 120, 840);
    QLabel* author = AddLabel(this, QStringLiteral("N0CALL"), 120, 1080);
    author->setFont(SizedFont(author->font(), 8.25, true));

    auto* versionFrame = new QFrame(this);
    versionFrame->setFrameShape(QFrame::Box);
    versionFrame->setGeometry(TwipsRect(120, 1440, 3375, 615));
    // A child of the frame, so its coordinates are relative to the frame.
    QLabel* version = AddLabel(versionFrame, QString::fromLatin1(kVersionText), 120, 240, 3135, 255);
    version->setObjectName(QStringLiteral("VersionLabel"));
    version->setAlignment(Qt::AlignCenter);

    // The addresses stand a space's width after the widest caption.
    AddLabel(this, QStringLiteral("Homepage:"), 120, 2280, 1080);
    AddLinkLabel(this, QStringLiteral("https://pelorin.example.org/"), QStringLiteral("https://pelorin.example.org/"),
                 kAddressX, 2280)
        ->setObjectName(QStringLiteral("HomepageLink"));
    AddLabel(this, QStringLiteral("e-mail:"), 120, 2520, 1080);
    AddLinkLabel(this, QStringLiteral("n0call@example.org"), QStringLiteral("mailto:n0call@example.org"), kAddressX,
                 2520)
        ->setObjectName(QStringLiteral("MailLink"));

    auto* picture = new QLabel(this);
    picture->setGeometry(TwipsRect(3960, 0, 4500, 3330));
    // The pixmap is sized from the label after setGeometry, so it fills the label exactly.
    picture->setPixmap(SatellitePicture(picture->size()));

    AddLabel(this, QStringLiteral("Packet log:"), 120, 3480, 1080);
    // The width is chosen so the path ends at 8415, the same right edge as the disclaimer (120 +
    // 8295).
    AddPathLabel(this, packetLogPath, kAddressX, 3480, 8415 - kAddressX)
        ->setObjectName(QStringLiteral("PacketLogPath"));

    QLabel* disclaimer = AddLabel(this, QString::fromLatin1(kDisclaimer), 120, 3780, 8295, 1455);
    disclaimer->setObjectName(QStringLiteral("Disclaimer"));
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    disclaimer->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128)"));

    // The window is centred only after all children are placed, using the fixed size set above.
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    QGuiApplication::primaryScreen()->availableGeometry()));
}

}  // namespace pelorin::ui
