/*
 * A form for choosing the chart's source, either this load or the archive, and the archive range:
 * a preset kind or typed from and to times in UTC. The range box is enabled only for the archive,
 * and the typed boxes and Show only with the typed range. User choices emit sourceChosen and
 * rangeChosen. A typed range is emitted only through Show or Return in the To box, once both times
 * read and From is not after To; otherwise the faults go to the status label. The Show methods set
 * state from outside with signals blocked, so nothing is emitted back.
 */
#include "ui/ArchiveChartControls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <tuple>

#include "telemetry/UtcTime.h"
#include "ui/Latin1Text.h"
#include "ui/TypedTimeBox.h"

namespace pelorin::ui {
namespace {

using Kind = ChartArchiveRange::Kind;

// The range box's entries in order; the last is the typed range.
constexpr Kind kKinds[] = {Kind::LastPass, Kind::Last24Hours, Kind::Last7Days, Kind::Last30Days, Kind::SinceLaunch,
                           Kind::Typed};
// This must equal the position of Kind::Typed in kKinds.
constexpr int kTypedIndex = 5;

const QString kTypedTimeHint = QStringLiteral("YYYY-MM-DD or YYYY-MM-DD HH:MM:SS");

// Milliseconds, rounded toward the past also before 1970.
std::int64_t Milliseconds(std::int64_t microseconds) {
    // C++ division truncates toward zero, so negatives are corrected: -1500 microseconds gives -1
    // - 1 = -2 ms.
    return microseconds / 1000 - (microseconds % 1000 < 0 ? 1 : 0);
}

std::optional<std::int64_t> TypedMs(const QLineEdit& box, RangeEnd end) {
    const auto microseconds = ParseTypedTime(box.text().toStdString(), end);
    if (!microseconds) return std::nullopt;
    return Milliseconds(*microseconds);
}

QString TimeText(std::int64_t timeMs) {
    // The time goes back to microseconds; the stamp shows whole seconds and is empty outside the
    // years 1 to 9999.
    return QString::fromStdString(StampOfMicroseconds(timeMs * 1000));
}

}  // namespace

ArchiveChartControls::ArchiveChartControls(QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    // Index 0 is this load and index 1 the archive; ArchiveChosen and ShowArchiveChosen rely on
    // that order.
    source_ = new QComboBox(this);
    source_->setObjectName(QStringLiteral("ChartSource"));
    source_->setAccessibleName(QStringLiteral("Chart source"));
    source_->addItem(QStringLiteral("this load"));
    source_->addItem(QStringLiteral("archive"));
    form->addRow(QStringLiteral("Source:"), source_);
    range_ = new QComboBox(this);
    range_->setObjectName(QStringLiteral("ArchiveRange"));
    range_->setAccessibleName(QStringLiteral("Archive range"));
    // Entries are added in kKinds order, so a combo index is also an index into kKinds.
    for (const Kind kind : kKinds) {
        range_->addItem(kind == Kind::Typed ? QStringLiteral("from/to (UTC)") : Latin1(ChartArchiveRangeName(kind)));
    }
    form->addRow(QStringLiteral("Range:"), range_);
    from_ = new QLineEdit(this);
    from_->setObjectName(QStringLiteral("ArchiveFrom"));
    from_->setAccessibleName(QStringLiteral("Archive range from, UTC"));
    from_->setPlaceholderText(kTypedTimeHint);
    to_ = new QLineEdit(this);
    to_->setObjectName(QStringLiteral("ArchiveTo"));
    to_->setAccessibleName(QStringLiteral("Archive range to, UTC"));
    to_->setPlaceholderText(kTypedTimeHint);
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
    lastPass_ = new QPushButton(QStringLiteral("Show the last pass"), this);
    lastPass_->setObjectName(QStringLiteral("ArchiveShowLastPass"));
    lastPass_->setAccessibleName(QStringLiteral("Show the archive's last pass"));
    lastPass_->hide();
    form->addRow(lastPass_);
    // The form starts on "this load", so the range controls start disabled and the working row
    // hidden.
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
    // Selecting index 0 runs the range handler above, which emits the LastPass range.
    connect(lastPass_, &QPushButton::clicked, this, [this] { range_->setCurrentIndex(0); });
    // A box marked as no time loses its mark once it holds one.
    for (QLineEdit* box : {from_, to_}) {
        // Read's result is dropped; it is called only for its effect on the mark. textEdited fires
        // only on user edits, not on setText, so ShowRange's filling of the boxes leaves marks
        // untouched.
        connect(box, &QLineEdit::textEdited, this, [box, end = box == from_ ? RangeEnd::Start : RangeEnd::End] {
            bool valid = true;
            if (TypedTimeBox::IsMarked(*box)) TypedTimeBox::Read(*box, end, valid);
        });
    }
}

bool ArchiveChartControls::ArchiveChosen() const { return source_->currentIndex() == 1; }

std::optional<ChartArchiveRange> ArchiveChartControls::Range() const {
    const int index = range_->currentIndex();
    // std::max maps an index of -1, meaning no current entry, to the first kind.
    if (index != kTypedIndex) return ChartArchiveRange{kKinds[std::max(index, 0)], 0, 0};
    const auto from = TypedMs(*from_, RangeEnd::Start);
    const auto to = TypedMs(*to_, RangeEnd::End);
    // Equal times pass: "2026-04-21" in both boxes gives 00:00:00.000 to 23:59:59.999 of that day.
    if (!from || !to || !(*from <= *to)) return std::nullopt;
    return ChartArchiveRange{Kind::Typed, *from, *to};
}

void ArchiveChartControls::ChooseTypedOrTell() {
    QStringList faults;
    // Both boxes are checked before anything is reported, so the faults of each show together.
    for (const auto& [box, end, what] : {std::tuple{from_, RangeEnd::Start, QStringLiteral("From")},
                                         std::tuple{to_, RangeEnd::End, QStringLiteral("To")}}) {
        bool valid = true;
        const auto time = TypedTimeBox::Read(*box, end, valid);
        // Read reports unreadable text through valid and a missing time by returning nothing.
        if (!valid) {
            faults << TypedTimeBox::NotATimeText(what, box->text());
        } else if (!time) {
            faults << QStringLiteral("%1: type a date or time (%2, UTC)").arg(what, kTypedTimeHint);
        }
    }
    const auto range = Range();
    // With no fault from either box, a failing Range is reported as From lying after To.
    if (faults.isEmpty() && !range) faults << QStringLiteral("From is after To: the first time comes first");
    if (!faults.isEmpty()) {
        ShowStatus(faults.join(QLatin1Char('\n')));
        return;
    }
    // Clears the faults of an earlier attempt before the range is emitted.
    ShowStatus(QString());
    emit rangeChosen(*range);
}

void ArchiveChartControls::EnableRangeControls() {
    const bool archive = ArchiveChosen();
    const bool typed = range_->currentIndex() == kTypedIndex;
    range_->setEnabled(archive);
    // The typed boxes and Show are enabled only when the archive and the typed range are both
    // chosen.
    for (QWidget* control : std::initializer_list<QWidget*>{from_, to_, showTyped_}) control->setEnabled(archive && typed);
}

void ArchiveChartControls::ShowArchiveChosen(bool archive) {
    // Blocked, so setting the source does not emit sourceChosen back to the caller.
    const QSignalBlocker quiet(source_);
    source_->setCurrentIndex(archive ? 1 : 0);
    EnableRangeControls();
}

void ArchiveChartControls::ShowRange(const ChartArchiveRange& range) {
    const QSignalBlocker quiet(range_);
    // A kind not found in kKinds leaves the current index as it is.
    for (int index = 0; index <= kTypedIndex; ++index) {
        if (kKinds[index] == range.kind) range_->setCurrentIndex(index);
    }
    // The boxes are filled only for a typed range; a preset keeps whatever text they held.
    if (range.kind == Kind::Typed) {
        from_->setText(TimeText(range.fromMs));
        to_->setText(TimeText(range.toMs));
    }
    // Called directly because the blocked signal skipped the range handler that would otherwise do
    // it.
    EnableRangeControls();
}

void ArchiveChartControls::ShowWorking(bool working) {
    working_->setVisible(working);
    cancel_->setVisible(working);
}

void ArchiveChartControls::ShowStatus(const QString& text) { status_->setText(text); }

// The offer stays hidden while the last pass is already the chosen range.
void ArchiveChartControls::OfferLastPass(bool offered) { lastPass_->setVisible(offered && range_->currentIndex() != 0); }

}  // namespace pelorin::ui
