// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The team summary (汇总) over the tables of an application folder. The screens gather the
// period and show the messages; the command line prints them; tests record them.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"

namespace tess::period {

// Sums month p's slip lines by team, material and direction onto the previous month's summary
// file, into the month summary file (with the working table's companion files).
bool summariseMonth(const AppDir& dir, const Period& p, Messages& messages);

} // namespace tess::period
