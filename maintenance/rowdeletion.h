// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Removal of payment rows (`hysfkku`) and plan rows (`cljhku`) for good: those of one year and
// month, or all of them. A snapshot of the table is kept before any row goes.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"

namespace tess::maintenance {

enum class RowKind { Payments, Plans };

QString tableName(RowKind kind); // hysfkku, cljhku

// The rows of the period: `nf` equals the year as typed without blanks, `yf` the month's number
// without a leading zero. Rows marked deleted are not counted.
int monthRowCount(const Table& table, const Period& p);

enum class DeleteRowsResult { Deleted, NoRows, Cancelled, Failed };

// Removes the rows of the year and month from `table` (open for exclusive use) after the
// question, and saves it. `removed` gets how many went.
DeleteRowsResult deleteMonthRows(const AppDir& dir, RowKind kind, Table& table, const Period& p, Messages& messages,
                                 int* removed = nullptr);
// Opens the kind's table for exclusive use, asks, and removes every row.
DeleteRowsResult deleteAllRows(const AppDir& dir, RowKind kind, Messages& messages, int* removed = nullptr);

} // namespace tess::maintenance
