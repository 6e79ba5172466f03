// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The price differences of a month ("材料差价统计"): each budget-priced material's receipts of
// the month and of the year so far, against the same quantities at the budget unit price.

#ifndef Q_MOC_RUN
#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"
#endif

#include <QString>

namespace tess::prices {

// "总  计": the code of the total row.
QString totalRowCode();

// The message when the month balance file is missing: the period as typed, without blanks.
QString missingBalanceMessage(const Period& p);

// Appends to `clyscj` (emptied first) one row per budget price row of `ysdj`, in table
// order, whose code has a row in `balance` with receipts this month or this year (the first
// such row): byclcj = BYSRJE − BYSRSL × dj and ljclcj = BNSRJE − BNSRSL × dj, each worked
// out exactly and rounded once into its field; then the total row summing the two differences
// as stored. False with a message when a field is missing or a value does not fit.
bool computeDifferences(const Table& ysdj, const Table& balance, Table& clyscj, QString* error);

enum class Outcome { Done, Missing, Failed };

// The computation for the period's month: reads
// data/<year>ye<month>.dbf (month without leading zero, found whatever the letter case).
// Missing: the message above (OK box), `clyscj` untouched. Done: `clyscj` holds the result.
Outcome monthDifferences(const AppDir& dir, const Period& p, const Table& ysdj, Table& clyscj, Messages& messages);

} // namespace tess::prices
