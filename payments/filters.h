// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filter rules of the payable query (hfjs), the payment query (hysfkku) and the arrears
// analysis (hkhz), as plain predicates. Each returns the filter that leaving its box sets, or
// nullopt when the grid keeps the filter it had; an empty predicate keeps every row.

#include "store/period.h"
#include "store/table.h"

#include <QString>

#include <optional>

namespace tess::payments {

using Filter = std::optional<RowPredicate>;

// hysjm contains the typed text, letter case ignored; an empty box keeps no row.
Filter bySupplierShortCode(const QString& typed);
// hysbh begins with the typed digits; an empty box keeps the filter as it was.
Filter bySupplierNumber(const QString& typed);
// cljm begins with the typed text, letter case ignored; an empty box keeps every row.
Filter byMaterialShortCode(const QString& typed);
// clbh begins with the typed digits; an empty box keeps every row.
Filter byMaterialCode(const QString& typed);
// nf equals the year as typed (trimmed) and yf is the month's number ("03" finds yf "3").
Filter byPeriod(const Period& p);

} // namespace tess::payments
