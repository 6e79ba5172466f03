// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The year and month boxes of a screen that works on one period.
//
// Created, they restore the saved variables and show vnf / vyf. Leaving the year box
// stores its text in vnf and saves; leaving the month box stores its text in vyf and
// saves, then tests the month. Entering the month box while the year is below 2000, or
// leaving it with a month outside 1 … 12, sends the cursor back to the year box (queued).
// A valid month emits periodAccepted. Esc in either box emits escapePressed. Enter moves
// on like Tab.

#include "store/period.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace tess::ui {

class YearMonthBoxes : public QWidget {
    Q_OBJECT
public:
    explicit YearMonthBoxes(QWidget* parent = nullptr);

    QLineEdit* yearBox() const { return year_; }   // objectName "yearBox"
    QLineEdit* monthBox() const { return month_; } // objectName "monthBox"
    QString yearText() const;
    QString monthText() const;
    // The period the boxes hold now, nullopt when either box is invalid.
    std::optional<tess::Period> period() const;

    // Some screens leave the month box out (a year-only screen).
    void setMonthVisible(bool visible);
    // Screens that take any month as typed: leaving the month box never sends the cursor back
    // (a valid month still emits periodAccepted).
    void setMonthRangeTested(bool on) { monthTested_ = on; }
    // Screens without a year test: the month box may be entered whatever the year, and a valid
    // month is accepted with the year's number as typed.
    void setYearTested(bool on) { yearTested_ = on; }
    // Screens that read the month without making it the working month: vyf is left alone.
    void setMonthStored(bool on) { monthStored_ = on; }
    // Takes the period the boxes show as leaving the month box would: for a screen opened on
    // a period chosen elsewhere.
    void acceptShown() { monthLeftByUser(); }

signals:
    void periodAccepted(tess::Period period);
    void yearLeft(const QString& yearText); // after vnf is saved; for year-only screens
    void escapePressed();

private:
    void yearLeftByUser();
    void monthEntered();
    void monthLeftByUser();

    QLineEdit* year_;
    QLineEdit* month_;
    QLabel* yearLabel_;
    QLabel* monthLabel_;
    bool monthTested_ = true;
    bool yearTested_ = true;
    bool monthStored_ = true;
    bool escaping_ = false; // Esc was pressed: the leave that follows stores nothing
};

} // namespace tess::ui
