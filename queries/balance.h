// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The balance table query's logic: one month's balance file as material lines with subtotal
// lines by code level (level-2 "小计", level-1 "合计", "总  计"), and its two search filters.

#ifndef Q_MOC_RUN
#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"
#endif

#include <QString>

#include <optional>

namespace tess::queries {

// The twelve figures the tree adds up (the year-start pair is carried as well, see below).
const QStringList& balanceFigures();

// Appends to `yeku` the code tree of `month` (a table of the month balance structure): the
// materials with at least one of the twelve figures not 0, in code order; after a level-2
// group of more than one material its "<prefix>小计" line; after a level-1 group of more than
// one level-2 group its "<prefix>合计" line; last "总  计" with the amounts only. The year-start
// figures NCYESL/NCYEJE ride along (details, subtotals; the amount in the grand total), so the
// export's year-start columns are filled. False with a message when a value does not fit.
bool buildCodeTree(const Table& month, Table& yeku, QString* error);

enum class LoadOutcome { Loaded, Missing, Failed };

// Loads month p's balance file into `yeku` (emptied first) as the code tree. A missing file
// reports "本月材料汇总台帐不存在!" (kind 6) and leaves `yeku` as it was.
LoadOutcome loadBalanceMonth(const AppDir& dir, const Period& p, Table& yeku, Messages& messages);

// The title once a month is loaded: year as typed, "年  ", month trimmed, "月 材料汇总明细台帐".
QString balanceTitle(const Period& p);

// Short-code box: the short code (trimmed, upper case) begins with the typed text (trimmed,
// upper case). Code box: the code (trimmed) begins with the typed text (trimmed). An empty
// text keeps every line (an empty predicate).
RowPredicate balanceShortCodeFilter(const Table& yeku, const QString& typed);
RowPredicate balanceCodeFilter(const Table& yeku, const QString& typed);

} // namespace tess::queries
