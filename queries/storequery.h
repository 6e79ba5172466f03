// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The materials store query's logic: one month's slip lines, searched with the detailed ledger
// query's filter rules (ledger.h) except the short code, which is compared as typed.

#ifndef Q_MOC_RUN
#include "queries/ledger.h"
#include "store/period.h"
#endif

namespace tess::queries {

// Loads the month slip file into `wzku` (its lines replaced, stored order kept). A missing
// file reports year + "年" + month + "月物资库不存在!!!" (kind 256; both trimmed) and leaves
// `wzku` as it was. Year and month must make a period (the screen's boxes check them first).
bool loadStoreMonth(const AppDir& dir, const Period& p, Table& wzku, Messages& messages);

QString storeTitle(const Period& p); // "2025 年3月物资库查询"

namespace store {
// `JM` contains the typed text (trimmed), letter case as typed; an empty text keeps no line.
ledger::Filter shortCode(const Table& t, const QString& typed);
} // namespace store

} // namespace tess::queries
