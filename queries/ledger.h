// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The detailed ledger query's logic: loading a year's detail file, and the filter rules of its
// ten filter modes. Each rule returns the filter to set, or nullopt when its guard is not met
// (the grid's filter then stays as it was).

#ifndef Q_MOC_RUN
#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"
#endif

#include <QDate>
#include <QString>

#include <optional>

namespace tess::queries {

// The value of a typed text: the number it begins with (blanks skipped, a sign, digits, one
// point; "。" counts as the point), 0 when it begins with none. "12。5" is 12.5, "3号" is 3.
Decimal textValue(const QString& text, bool fullStopIsPoint = true);

// Loads the year detail file `data/<year>MXKU.DBF` into `ledger` (replacing its lines, the
// file's stored order kept); only the period's year counts. A missing file reports the year as
// typed + "年明细帐不存在......" (kind 256) and leaves `ledger` as it was.
bool loadLedgerYear(const AppDir& dir, const Period& year, Table& ledger, Messages& messages);

QString ledgerTitle(const Period& year); // "2025年物资材料明细帐查询"

namespace ledger {
using Filter = std::optional<RowPredicate>;

Filter shortCode(const Table& t, const QString& typed);                             // always; contains, any case
Filter code(const Table& t, const QString& typed);                                  // value not 0; begins with
Filter summary(const Table& t, const QString& typed);                               // value 0; contains
Filter quantity(const Table& t, const QString& typed, bool fullStopIsPoint = true); // value not 0; equals
Filter quantityRange(const Table& t, const QString& low, const QString& high,
                     bool fullStopIsPoint = true);       // always; ends included
Filter amount(const Table& t, const QString& typed);     // value not 0; equals
Filter slipNumber(const Table& t, const QString& typed); // not empty; equals
Filter team(const Table& t, const QString& typed);       // not empty; equals the value
Filter day(const Table& t, const QDate& date);           // always; equals
// The custom condition; an invalid one reports "自定义查询条件…错误!" (kind 256).
Filter condition(const Table& t, const QString& typed, Messages& messages);
} // namespace ledger

} // namespace tess::queries
