#pragma once
// Monthly posting (登帐) over the tables of an application folder. The screens gather the
// period and show the messages; the command line prints them; tests record them.

#include "period/summary.h"  // the team summary, which callers of posting use beside it
#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"

namespace tess::period {

// Posts month p: the previous month's balance file and the month slip file become the month's
// balance file and the year detail file. True when posted; false when it stopped with a message.
// The files are written only once everything is computed, each one atomically.
bool postMonth(const AppDir& dir, const Period& p, Messages& messages);

} // namespace tess::period
