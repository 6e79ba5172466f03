// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A working period and the names of its period files.

#include <QDate>
#include <QString>

#include <optional>

namespace tess {

struct Period {
    int year = 0;
    int month = 0;
    // The boxes' text as it was typed (blanks and leading zeros kept), for the messages and
    // headings that quote it as the clerk sees it ("2025年03月…"); null when the period was
    // made from numbers. Not part of the period: two periods of one month are equal.
    QString yearTyped;
    QString monthTyped;

    // From a year box and a month box: the year trimmed, four digits, 2000 or later; the
    // month's number value 1 to 12 ("03" and "3" alike). nullopt when either is invalid.
    static std::optional<Period> fromBoxes(const QString& yearText, const QString& monthText);
    // The period the text names by the value rules alone, unchecked, the text kept: for the
    // screens and commands that take a year or month outside those rules as typed.
    static Period typed(const QString& yearText, const QString& monthText);
    // The year box rule alone: trimmed text as a number, 0 when not a number.
    static int yearValue(const QString& yearText);
    // The month box rule alone: the number value, 0 when empty or not a number.
    static int monthValue(const QString& monthText);

    Period previous() const;
    int number() const { return year * 100 + month; } // for "up to and including"

    QString yearText() const { return QString::number(year); }
    QString monthText() const { return QString::number(month); } // never a leading zero
    // The text as typed; the number when the period was not typed.
    QString yearAsTyped() const { return yearTyped.isNull() ? yearText() : yearTyped; }
    QString monthAsTyped() const { return monthTyped.isNull() ? monthText() : monthTyped; }

    // Whether a day falls in the period's month.
    bool holds(const QDate& d) const { return d.isValid() && d.year() == year && d.month() == month; }
    // The day a new entry of the period starts at: `today` when it is in the month, else the
    // month's first day.
    QDate startDay(const QDate& today) const { return holds(today) ? today : QDate(year, month, 1); }

    // File names inside the data folder, as written when the file is created.
    QString slipFile() const;    // 2005WZ3.dbf
    QString balanceFile() const; // 2005ye3.dbf
    QString summaryFile() const; // 2005hz3.dbf
    QString detailFile() const;  // 2005MXKU.DBF (the year's)
    // The previous month's balance and summary files; for January, 2004YE12.DBF and 2004HZ12.DBF.
    QString previousBalanceFile() const;
    QString previousSummaryFile() const;

    bool operator==(const Period& o) const { return year == o.year && month == o.month; }
};

} // namespace tess
