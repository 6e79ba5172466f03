// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The goods-payment settlement: a month's receipt lines that name a supplier become that
// month's rows of hfjs, replacing whatever hfjs held for the month. One function serves the
// settlement screen and `tessaline settle`.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"

#include <QString>

#include <optional>

namespace tess::payments {

inline QString settledMessage() { return QStringLiteral(" 统计处理完毕 "); }
// year + "年" + the month as typed + "月 物资库不存在！ "
QString missingSlipFileMessage(const Period& p);

// Month text as stored in the yf fields: the number without leading zero ("03" → "3").
QString storedMonth(const QString& monthText);

// The settlement rows of one month in a table shaped like `hfjs`: each receipt line ("收")
// of `slips` whose supplier number is not blank, in file order, with the supplier's short
// code from `hysbmku` (blank when unknown). nullopt with a message when a line's value does
// not fit its hfjs field.
std::optional<Table> settlementRows(const Table& slips, const Table& hysbmku, const Table& hfjsShape, const QString& nf,
                                    const QString& yf, QString* error);

// Settles the period's month as typed in the boxes (digits; no range is checked:
// a month without slip file simply has none). hfjs is written once, atomically, after the
// new rows are complete, so a run that stops with a message leaves it as it was; the one
// exception is a missing month slip file, which leaves the month without settlement rows.
// True with " 统计处理完毕 ", false when it stopped with a message.
bool settleMonth(const AppDir& dir, const Period& p, Messages& messages);

} // namespace tess::payments
