#include "ui/ArchiveChartControls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "telemetry/UtcTime.h"
#include "ui/Latin1Text.h"

namespace pelorin::ui {
namespace {

using Kind = ChartArchiveRange::Kind;

// The range box's entries in order; the last is the typed range.
constexpr Kind kKinds[] = {Kind::LastPass, Kind::Last24Hours, Kind::Last7Days, Kind::Last30Days, Kind::SinceLaunch,
                           Kind::Typed};
constexpr int kTypedIndex = 5;

std::optional<std::int64_t> TypedMs(const QLineEdit& box) {
    const auto microseconds = ParseUtcMicroseconds(box.text().trimmed().toStdString());
    if (!microseconds) return std::nullopt;
    return *microseconds / 1000;
}

QString TimeText(std::int64_t timeMs) {
    return QString::fromStdString(StampOfMicroseconds(timeMs * 1000));
}

}  // namespace

ArchiveChartControls::ArchiveChartControls(QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    source_ = new QComboBox(this);
    source_->setObjectName(QStringLiteral("ChartSource"));
    source_->setAccessibleName(QStringLiteral("Chart source"));
    source_->addItem(QStringLiteral("this load"));
    source_->addItem(QStringLiteral("archive"));
    form->addRow(QStringLiteral("Source:"), source_);
    range_ = new QComboBox(this);
    range_->setObjectName(QStringLiteral("ArchiveRange"));
    range_->setAccessibleName(QStringLiteral("Archive range"));
    for (const Kind kind : kKinds) {
        range_->addItem(kind == Kind::Typed ? QStringLiteral("from/to (UTC)") : Latin1(ChartArchiveRangeName(kind)));
    }
    form->addRow(QStringLiteral("Range:"), range_);
    from_ = new QLineEdit(this);
    from_->setObjectName(QStringLiteral("ArchiveFrom"));
    from_->setAccessibleName(QStringLiteral("Archive range from, UTC"));
    from_->setPlaceholderText(QStringLiteral("YYYY-MM-DD HH:MM:SS"));
    to_ = new QLineEdit(this);
    to_->setObjectName(QStringLiteral("ArchiveTo"));
    to_->setAccessibleName(QStringLiteral("Archive range to, UTC"));
    to_->setPlaceholderText(QStringLiteral("YYYY-MM-DD HH:MM:SS"));
    showTyped_ = new QPushButton(QStringLiteral("Show"), this);
    showTyped_->setObjectName(QStringLiteral("ArchiveShowTyped"));
    showTyped_->setAccessibleName(QStringLiteral("Show the typed archive range"));
    form->addRow(QStringLiteral("From:"), from_);
    auto* toRow = new QHBoxLayout;
    toRow->addWidget(to_);
    toRow->addWidget(showTyped_);
    form->addRow(QStringLiteral("To:"), toRow);
    working_ = new QLabel(QStringLiteral("Reading the archive…"), this);
    working_->setObjectName(QStringLiteral("ArchiveWorking"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("ArchiveCancel"));
    cancel_->setAccessibleName(QStringLiteral("Cancel reading the archive"));
    auto* workingRow = new QHBoxLayout;
    workingRow->addWidget(working_, 1);
    workingRow->addWidget(cancel_);
    form->addRow(workingRow);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("ArchiveStatus"));
    status_->setWordWrap(true);
    form->addRow(status_);
    ShowWorking(false);
    EnableRangeControls();

    connect(source_, &QComboBox::currentIndexChanged, this, [this](int index) {
        EnableRangeControls();
        emit sourceChosen(index == 1);
    });
    connect(range_, &QComboBox::currentIndexChanged, this, [this](int index) {
        EnableRangeControls();
        // A typed range is shown once both times are typed.
        if (index != kTypedIndex) emit rangeChosen(ChartArchiveRange{kKinds[index], 0, 0});
    });
    connect(showTyped_, &QPushButton::clicked, this, &ArchiveChartControls::ChooseTypedOrTell);
    connect(to_, &QLineEdit::returnPressed, this, &ArchiveChartControls::ChooseTypedOrTell);
    connect(cancel_, &QPushButton::clicked, this, &ArchiveChartControls::cancelClicked);
}

bool ArchiveChartControls::ArchiveChosen() const { return source_->currentIndex() == 1; }

std::optional<ChartArchiveRange> ArchiveChartControls::Range() const {
    const int index = range_->currentIndex();
    if (index != kTypedIndex) return ChartArchiveRange{kKinds[std::max(index, 0)], 0, 0};
    const auto from = TypedMs(*from_);
    const auto to = TypedMs(*to_);
    if (!from || !to || !(*from <= *to)) return std::nullopt;
    return ChartArchiveRange{Kind::Typed, *from, *to};
}

void ArchiveChartControls::ChooseTypedOrTell() {
    const auto range = Range();
    if (!range) {
        ShowStatus(QStringLiteral("From and to: two UTC times (YYYY-MM-DD HH:MM:SS), the first not after the second"));
        return;
    }
    emit rangeChosen(*range);
}

void ArchiveChartControls::EnableRangeControls() {
    const bool archive = ArchiveChosen();
    const bool typed = range_->currentIndex() == kTypedIndex;
    range_->setEnabled(archive);
    for (QWidget* control : std::initializer_list<QWidget*>{from_, to_, showTyped_}) control->setEnabled(archive && typed);
}

void ArchiveChartControls::ShowArchiveChosen(bool archive) {
    const QSignalBlocker quiet(source_);
    source_->setCurrentIndex(archive ? 1 : 0);
    EnableRangeControls();
}

void ArchiveChartControls::ShowRange(const ChartArchiveRange& range) {
    const QSignalBlocker quiet(range_);
    for (int index = 0; index <= kTypedIndex; ++index) {
        if (kKinds[index] == range.kind) range_->setCurrentIndex(index);
    }
    if (range.kind == Kind::Typed) {
        from_->setText(TimeText(range.fromMs));
        to_->setText(TimeText(range.toMs));
    }
    EnableRangeControls();
}

void ArchiveChartControls::ShowWorking(bool working) {
    working_->setVisible(working);
    cancel_->setVisible(working);
}

void ArchiveChartControls::ShowStatus(const QString& text) { status_->setText(text); }

}  // namespace pelorin::ui
