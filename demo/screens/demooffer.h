// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first start's offer of the demo data set, registered with the shell's first start.

#include "store/appdir.h"
#include "store/messages.h"

namespace tess::demo {

// Asks whether to fill the empty data folder with the demo data set and does it on Yes.
void offerDemoData(const AppDir& dir, Messages& messages);

} // namespace tess::demo
