// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The team summary (汇总) over the tables of an application folder. The screens gather the
// period and show the messages; the command line prints them; tests record them.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"

#include <optional>

namespace tess::period {

// Sums month p's slip lines by team, material and direction onto the previous month's summary
// file, into the month summary file (with the working table's companion files).
bool summariseMonth(const AppDir& dir, const Period& p, Messages& messages);

// The summary rule in memory, for the callers that check what it would give without writing
// anything: `summary` comes in as an empty table of the working table's structure and leaves as
// the month's summary, carried from `previous` (none: the month is summed from zero).
bool deriveSummary(Table& summary, std::optional<Table> previous, const Table& slips, bool january, QString* error);

} // namespace tess::period
