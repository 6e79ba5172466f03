#pragma once
// Monthly posting (登帐) and the team summary (汇总): one function each, over the tables of an
// application folder. The screens gather the period and show the messages; the command line
// prints them; tests record them.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"

namespace tess::period {

// Posts month p: the previous month's balance file and the month slip file become the month's
// balance file and the year detail file. True when posted; false when it stopped with a message.
// The files are written only once everything is computed, each one atomically.
bool postMonth(const AppDir& dir, const Period& p, Messages& messages);

// Sums month p's slip lines by team, material and direction onto the previous month's summary
// file, into the month summary file (with the working table's companion files).
bool summariseMonth(const AppDir& dir, const Period& p, Messages& messages);

} // namespace tess::period
