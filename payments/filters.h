// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filter rules of the payable query (hfjs), the payment query (hysfkku) and the arrears
// analysis (hkhz), as plain predicates. Each returns the filter that leaving its box sets, or
// nullopt when the grid keeps the filter it had; an empty predicate keeps every row.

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
// nf equals the year and yf the month's number without leading zero ("03" finds yf "3").
Filter byPeriod(const QString& yearText, const QString& monthText);

} // namespace tess::payments
