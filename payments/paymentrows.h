// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of one payment row of hysfkku, as payment entry applies them: the eight payment
// methods and how a typed method is read, the amount as typed, the supplier check, the period
// a row is filed under, and the purge of rows that carry no payment.

#include "store/period.h"
#include "store/table.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tess::payments {

// The method words, in the order of the digits 1 to 8 that select them.
const QStringList& paymentMethods();

// A typed method, blanks trimmed: method n when the text begins with the digit n or is exactly
// its word, trying 1 to 8 in turn ("1", "12" and "现金" are "现金"; "现金支票" stays). nullopt
// when nothing matches.
std::optional<QString> normaliseMethod(const QString& typed);
inline QString methodErrorMessage() { return QStringLiteral("付款方式值错误!"); }

// The amount cell's text: "。" is the decimal point, blanks are dropped, empty is 0. A sign may
// lead; at most ten digits before the point and two after (the cell's mask 9999999999.99);
// nullopt with a message saying why otherwise.
std::optional<Decimal> parseAmount(const QString& typed, QString* error);
// Stores a typed amount into the row's fkje; false with the message, the row unchanged, when
// it does not fit.
bool setAmount(Table& hysfkku, int row, const QString& typed, QString* error);

// The supplier of a number in hysbmku (numbers equal after trimming), -1 when there is none.
int findSupplier(const Table& hysbmku, const QString& hysbh);
// The message for a supplier number hysbmku lacks: the number without blanks + "编码不存在！".
QString missingSupplierMessage(const QString& hysbh);

// Files the row under the period: nf the year's digits, yf the month without leading zero.
bool stampPeriod(Table& hysfkku, int row, const Period& p, QString* error);
// Copies the supplier's short code into the row's hysjm (blank when the supplier is unknown).
bool copyShortCode(Table& hysfkku, int row, const Table& hysbmku, QString* error);
// Whether a row of hysfkku (or hfjs) is filed under the period.
bool filedUnder(const Table& t, int row, const Period& p);
// The rows filed under the period, as a filter.
RowPredicate periodRows(const Table& t, const Period& p);

// "结束": marks every row of every period whose amount is zero or empty, then removes all
// marked rows for good. Returns how many rows were removed, or -1 with a message.
int purgePayments(Table& hysfkku, QString* error);

} // namespace tess::payments
