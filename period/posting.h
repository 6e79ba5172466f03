// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Monthly posting (登帐) over the tables of an application folder. The screens gather the
// period and show the messages; the command line prints them; tests record them.

#include "period/summary.h" // the team summary, which callers of posting use beside it
#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"

#include "store/table.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tess::period {

// Posts month p: the previous month's balance file and the month slip file become the month's
// balance file and the year detail file. True when posted; false when it stopped with a message.
// The files are written only once everything is computed, each one atomically.
// `Completion::StatusLine`: a month of a run that is not the last says it is done on the status
// line alone ("2025年3月登帐处理完毕"), not in a box.
enum class Completion { Box, StatusLine };
bool postMonth(const AppDir& dir, const Period& p, Messages& messages, Completion done = Completion::Box);

// Later months carry a month's balances: posting it again leaves theirs computed from the old
// figures until they are posted again too.
//
// The last of the months after `p` that are posted (each with its balance file, without a gap
// from the month after p); nullopt when the month after p is not posted.
std::optional<Period> lastPostedAfter(const AppDir& dir, const Period& p);
// What the clerk is told before posting p again while the months after it through `last` are posted.
QString laterMonthsQuestion(const Period& p, const Period& last);
// Posts p and each month after it through `through`, in order, stopping at the first that cannot
// be posted. Each month says it is done on the status line; the last one also in its box.
bool postThrough(const AppDir& dir, const Period& p, const Period& through, Messages& messages);
// The posting screen's job: posts p, and when later months are posted, asks whether to post
// them again with it (是 preselected: their balances are wrong otherwise).
bool postAsked(const AppDir& dir, const Period& p, Messages& messages);

// The posting rule in memory, for the callers that check what it would give without writing
// anything. `detail` starts as an empty table of the working ledger's structure and gets the year
// file's lines (when `year` is given; it is consumed) without the month's earlier ones, then the
// month's slips stamped with the month.
bool deriveYearDetail(Table& detail, std::optional<Table>& year, const Table& slips, int month, QString* error);
// `balance` comes in as the previous month's balance file and leaves as the month's; the notices
// for moved codes kmdmku lacks go to `notices`, in order.
bool deriveBalances(Table& balance, const Table& slips, const std::optional<Table>& codes, bool january,
                    QStringList* notices, QString* error);

} // namespace tess::period
