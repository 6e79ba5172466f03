// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Budget unit prices (ysdj): one row per material with the tender budget's unit price. The
// table is seeded from the material codes while it is empty; rows left at price 0 carry no
// budget price and go when the screen is ended.

#ifndef Q_MOC_RUN
#include "store/table.h"
#endif

#include <vector>

namespace tess::prices {

// While `ysdj` holds no row at all, appends every material of `kmdmku` (fields matched by
// name: code, price 0). True when it seeded; false when the table already had rows or a
// value did not fit (then `error` says why).
bool seedBudgetPrices(Table& ysdj, const Table& kmdmku, QString* error);

// Ending the screen: marks every row whose price is 0 among `shown` (the rows the grid shows
// at that moment), then removes every marked row of the table for good.
bool purgeBudgetPrices(Table& ysdj, const std::vector<int>& shown, QString* error);

} // namespace tess::prices
