// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Negative stock: a month's issues of a material that take its stock below nothing, the stock
// being the posted opening (the previous month's closing quantity) plus the month's receipts
// and minus its issues, line by line in order of date and slip number. A warning only: offices
// post late receipts, so nothing is refused for it.

#include "store/appdir.h"
#include "store/decimal.h"
#include "store/period.h"
#include "store/table.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace tess::slips {

// Opening quantity per material code (trimmed), from the closing quantities of a balance file.
using Openings = QHash<QString, Decimal>;

// The posted opening of month p: the previous month's balance file; nullopt with the reason
// when it is missing or cannot be read.
std::optional<Openings> openingStock(const AppDir& dir, const Period& p, QString* error);

// One material whose stock goes below nothing.
struct Shortfall {
    QString code;
    int row = -1; // the line after which it first does (a row of the slips)
    QDate date;   // that line's date and slip number
    QString slip;
    Decimal first;  // the stock just after that line
    Decimal lowest; // the lowest stock reached in the month
};

// The materials of `slips` (live lines) whose stock goes below nothing, in code order.
std::vector<Shortfall> negativeStock(const Table& slips, const Openings& openings);

// A month's slips and what of them goes below nothing: its slip file read with its posted opening.
// nullopt with the message when the month has no slip file ("2005年3月物资库不存在!!!"), the
// file cannot be read or the month before is not posted.
struct MonthShortfalls {
    Table lines;
    std::vector<Shortfall> found;
};
std::optional<MonthShortfalls> monthShortfalls(const AppDir& dir, const Period& p, QString* error);

// The stock of the material of line `row` just after that line, in date and slip order.
Decimal stockAfter(const Table& slips, int row, const Openings& openings);

// "材料 0101001 螺纹钢 库存不足：2025-03-07 料单 12 支出后结存 -5.000" for the entry screen and
// the command; `name` may be empty.
QString shortfallText(const QString& code, const QString& name, const QDate& date, const QString& slip,
                      const Decimal& stock);

} // namespace tess::slips
