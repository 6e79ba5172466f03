// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trial balance: the slip lines of one material at one unit price whose receipts and
// issues do not balance. Lines are sorted by material code, unit price, quantity and direction
// ("收" before "支"); a first pass removes each run of one code, price and quantity whose
// receipts equal its issues, a second pass each run of one code and price that balances.
// What is left is listed, in that sorted order. Nothing here writes a month slip file.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"

#include <QString>

#include <optional>

namespace tess::slips {

// The lines of `lines` left unmatched (deleted lines skipped), in the sorted order, as a new
// table of the same fields.
Table unmatchedLines(const Table& lines);

enum class TrialOutcome {
    NoFile,     // the month has no slip file (its message shown)
    Balanced,   // nothing left (the balance message shown)
    Unbalanced, // lines left
    Failed,     // a file could not be read (its message shown)
};

// By month: the unmatched lines of the month slip file into `wzku` (emptied first). The
// messages quote the period as typed; a period outside the boxes' range has no file.
TrialOutcome trialMonth(const AppDir& dir, const Period& p, Table& wzku, Messages& messages);

// The unbroken run of months the all-slips trial matches, found from `today` backwards;
// nullopt when no month after 2000 has a slip file. Months of 2000 and before never count.
struct MonthRun {
    Period first;
    Period last;
};
std::optional<MonthRun> trialRun(const AppDir& dir, const Period& today);

// Over all slips: month after month from the first of the run, each month's lines added to
// those left by the months before and matched together, until a month without a file.
TrialOutcome trialAllMonths(const AppDir& dir, const Period& today, Table& wzku, Messages& messages);

// Headings of the two screens.
QString trialMonthHeading(const Period& p); // "2005 年3月不平料单"
inline QString trialMonthStartHeading() { return QStringLiteral("本月收支不平料单"); }
inline QString trialAllRunningHeading() { return QStringLiteral("正在审核所有料单，请等后......"); }
inline QString trialAllHeading() { return QStringLiteral("收支不平衡料单清单"); }

} // namespace tess::slips
