// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/yearmonthboxes.h"

#include "ui/sessionhooks.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QRegularExpressionValidator>

namespace tess::ui {

// Lets the user type a year and a month and hands them to the surrounding screen as a period. The
// constructor fills both boxes from the saved period and ties focus changes and Esc to the private
// handlers, which read the box text afresh each time. A leave handler stores the text first and
// then emits a signal or sends the cursor back. Flags set by the screen relax the tests or the
// storing, and escaping_ mutes both leave handlers.
YearMonthBoxes::YearMonthBoxes(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("yearMonthBoxes"));
    const auto [savedYear, savedMonth] = savedPeriod();

    year_ = new QLineEdit(this);
    year_->setObjectName(QStringLiteral("yearBox"));
    year_->setMaxLength(4);
    year_->setText(savedYear);
    // Room for five digits plus 12 pixels, one digit more than the box accepts, so a full year is
    // not cramped.
    year_->setFixedWidth(year_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    yearLabel_ = new QLabel(QStringLiteral("年"), this);
    yearLabel_->setObjectName(QStringLiteral("yearLabel"));

    month_ = new QLineEdit(this);
    month_->setObjectName(QStringLiteral("monthBox"));
    month_->setMaxLength(2);
    month_->setText(savedMonth);
    month_->setFixedWidth(month_->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    monthLabel_ = new QLabel(QStringLiteral("月"), this);
    monthLabel_->setObjectName(QStringLiteral("monthLabel"));

    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(year_);
    lay->addWidget(yearLabel_);
    lay->addSpacing(8);
    lay->addWidget(month_);
    lay->addWidget(monthLabel_);
    lay->addStretch();

    for (QLineEdit* box : {year_, month_}) {
        // Digits only: nothing else can be a year or a month.
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
        enterMovesOn(box);
        onEscape(box, [this] {
            // Esc gives up what was typed: the screen closing behind it takes the cursor out
            // of the box, and that is no leaving that stores the year or month.
            escaping_ = true;
            emit escapePressed();
            // The zero timer clears the flag once control is back in the event loop, so a screen
            // that stays open after Esc stores normally again.
            QTimer::singleShot(0, this, [this] { escaping_ = false; });
        });
    }
    onLeave(year_, [this] { yearLeftByUser(); });
    onEnter(month_, [this] { monthEntered(); });
    onLeave(month_, [this] { monthLeftByUser(); });
}

QString YearMonthBoxes::yearText() const { return year_->text(); }
QString YearMonthBoxes::monthText() const { return month_->text(); }

std::optional<tess::Period> YearMonthBoxes::period() const {
    return tess::Period::fromBoxes(year_->text(), month_->text());
}

// Hiding leaves the month's text in place, so period() still reads it.
void YearMonthBoxes::setMonthVisible(bool visible) {
    month_->setVisible(visible);
    monthLabel_->setVisible(visible);
}

void YearMonthBoxes::yearLeftByUser() {
    if (escaping_) return;
    rememberYear(year_->text());
    emit yearLeft(year_->text());
}

void YearMonthBoxes::monthEntered() {
    if (yearTested_ && tess::Period::yearValue(year_->text()) < 2000) sendFocus(year_);
}

// Also run by acceptShown(), so that call stores the month and may move the cursor too.
void YearMonthBoxes::monthLeftByUser() {
    if (escaping_) return;
    // Stored as typed ("03" stays "03"), and saved before the month is tested.
    if (monthStored_) rememberMonth(month_->text());
    const int m = tess::Period::monthValue(month_->text());
    // Month 13 ends here without a signal, even when monthTested_ is off.
    if (m < 1 || m > 12) {
        if (monthTested_) sendFocus(year_);
        return;
    }
    // The typed fallback serves only a month within 1 to 12 whose year gave no period while the
    // year test is off.
    if (auto p = period())
        emit periodAccepted(*p);
    else if (!yearTested_)
        emit periodAccepted(tess::Period::typed(year_->text(), month_->text()));
    else if (monthTested_)
        sendFocus(year_);
}

} // namespace tess::ui
