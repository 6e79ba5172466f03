// SPDX-License-Identifier: GPL-3.0-or-later
#include "slips/negativestock.h"
#include "store/fields.h"

#include "slips/slipbook.h"
#include "store/files.h"
#include "store/required.h"

#include <algorithm>
#include <map>

namespace tess::slips {

namespace {

// +1 for a receipt, −1 for an issue, 0 for anything else.
int signOf(const Table& t, int row, int direction) {
    // A line that is neither 收 nor 支 yields 0, and both stock calculations below pass over it.
    const QString d = t.trimmed(row, direction);
    return d == QStringLiteral("收") ? 1 : d == QStringLiteral("支") ? -1 : 0;
}

// Lines in order of date, slip number and then as stored.
void sortLines(const Table& t, std::vector<int>& rows) {
    // Slip numbers are compared as text, so "000009" comes before "000010". The sort is stable,
    // which keeps lines of one slip on one date in the order given; callers pass the rows in
    // ascending order.
    const int date = t.fieldIndex(fld::日期), slip = t.fieldIndex(fld::料单编号);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const QDate da = t.date(a, date), db = t.date(b, date);
        if (da != db) return da < db;
        return t.trimmed(a, slip) < t.trimmed(b, slip);
    });
}

std::vector<int> inOrder(const Table& t) {
    std::vector<int> rows;
    // Deleted lines are dropped here, so negativeStock needs no test of its own.
    for (int r = 0; r < t.rowCount(); ++r)
        if (!t.isDeleted(r)) rows.push_back(r);
    sortLines(t, rows);
    return rows;
}

Decimal quantity(const Table& t, int row, int field) { return t.number(row, field); }

} // namespace

std::optional<Openings> openingStock(const AppDir& dir, const Period& p, QString* error) {
    const QString path = findFile(dir.data(), p.previousBalanceFile());
    // The error names both the month before p and the file expected for it, so the user can see
    // which month has to be posted.
    if (path.isEmpty() || !fileExists(dir.data(), p.previousBalanceFile())) {
        if (error)
            *error = QStringLiteral("缺少%1年%2月的材料总台帐（%3），无法计算库存")
                         .arg(p.previous().year)
                         .arg(p.previous().month)
                         .arg(p.previousBalanceFile());
        return std::nullopt;
    }
    auto t = Table::open(path, OpenMode::ReadOnly, error);
    if (!t) return std::nullopt;
    // An empty answer means both fields are there; only then are their indexes looked up.
    if (const QString why = missingField(*t, {fld::材料编号, fld::BYJZSL}); !why.isEmpty()) {
        if (error) *error = why;
        return std::nullopt;
    }
    const int code = t->fieldIndex(fld::材料编号), close = t->fieldIndex(fld::BYJZSL);
    Openings out;
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->isDeleted(r)) continue;
        const QString c = t->trimmed(r, code);
        // The first live row of a code wins and later duplicates are ignored, not added up. Rows
        // without a code are skipped.
        if (!c.isEmpty() && !out.contains(c)) out.insert(c, t->number(r, close));
    }
    return out;
}

// Walks all lines once in date order, keeping a running stock per material. With an opening of 5,
// an issue of 8 gives first -3 and lowest -3; a receipt of 1 brings the stock to -2, and an issue
// of 4 to -6, which becomes lowest while first, row, date and slip stay with the first issue.
std::vector<Shortfall> negativeStock(const Table& slips, const Openings& openings) {
    const int code = slips.fieldIndex(fld::材料编号), qty = slips.fieldIndex(fld::数量),
              dir = slips.fieldIndex(fld::收支);
    const int date = slips.fieldIndex(fld::日期), slip = slips.fieldIndex(fld::料单编号);
    std::map<QString, Decimal> stock;
    std::map<QString, Shortfall> found;
    for (const int r : inOrder(slips)) {
        const int sign = signOf(slips, r, dir);
        const QString c = slips.trimmed(r, code);
        if (sign == 0 || c.isEmpty()) continue;
        // The opening is used only when a material is first met; later lines find the running
        // stock already there. A material without an opening starts from zero.
        auto [it, fresh] = stock.try_emplace(c, openings.value(c, Decimal()));
        const Decimal q = quantity(slips, r, qty);
        it->second = sign > 0 ? it->second + q : it->second - q;
        // Only an issue can report a shortfall. A receipt that leaves the stock still below zero
        // changes the running figure but records nothing.
        if (sign > 0 || !it->second.isNegative()) continue;
        auto [f, first] = found.try_emplace(c);
        if (first) {
            f->second = {c, r, slips.date(r, date), slips.trimmed(r, slip), it->second, it->second};
        } else if (it->second < f->second.lowest) {
            f->second.lowest = it->second;
        }
    }
    std::vector<Shortfall> out;
    // The map iterates by key, which gives the result its code order.
    for (auto& [c, s] : found) out.push_back(std::move(s));
    return out;
}

std::optional<MonthShortfalls> monthShortfalls(const AppDir& dir, const Period& p, QString* error) {
    const QString path = monthSlipPath(dir, p);
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("%1年%2月物资库不存在!!!").arg(p.year).arg(p.month);
        return std::nullopt;
    }
    auto lines = Table::open(path, OpenMode::ReadOnly, error);
    if (!lines) return std::nullopt;
    if (const QString why = missingField(*lines, {f::code, f::direction, f::quantity}); !why.isEmpty()) {
        if (error) *error = why;
        return std::nullopt;
    }
    const auto openings = openingStock(dir, p, error);
    // openingStock has already filled in the error, so it is passed on untouched.
    if (!openings) return std::nullopt;
    auto found = negativeStock(*lines, *openings);
    // Each Shortfall refers to its line by row number, so the table is handed over together with
    // the list; the rows mean nothing without it.
    return MonthShortfalls{std::move(*lines), std::move(found)};
}

Decimal stockAfter(const Table& slips, int row, const Openings& openings) {
    const int code = slips.fieldIndex(fld::材料编号), qty = slips.fieldIndex(fld::数量),
              dir = slips.fieldIndex(fld::收支);
    // Openings are keyed by trimmed code, so the lookup trims too; a material that is not there
    // starts from zero.
    Decimal s = openings.value(slips.trimmed(row, code), Decimal());
    // Only the material's own lines count: found by their stored key, then put in order.
    const std::string_view key = slips.key(row, code);
    std::vector<int> rows;
    // The asked line is kept even when it is marked deleted. Without it the loop below would never
    // reach its break and would return the stock at the end of the month.
    for (int r = 0; r < slips.rowCount(); ++r)
        if ((r == row || !slips.isDeleted(r)) && slips.key(r, code) == key) rows.push_back(r);
    sortLines(slips, rows);
    for (const int r : rows) {
        const int sign = signOf(slips, r, dir);
        if (sign > 0)
            s += quantity(slips, r, qty);
        else if (sign < 0)
            s -= quantity(slips, r, qty);
        // The break comes after the line's own quantity is counted, so the result is the stock
        // just after it.
        if (r == row) break;
    }
    return s;
}

QString shortfallText(const QString& code, const QString& name, const QDate& date, const QString& slip,
                      const Decimal& stock) {
    // An empty name or an invalid date disappears together with its separating space, so the
    // sentence has no gaps.
    const QString who = name.isEmpty() ? code : code + QLatin1Char(' ') + name;
    const QString when = date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') : QString();
    // Three decimals are asked for, so a stock of -5 reads -5.000. The four texts go in with one
    // call, which keeps a percent mark in a name or slip number from being replaced.
    return QStringLiteral("材料 %1 库存不足：%2料单 %3 支出后结存 %4")
        .arg(who, when, slip, QString::fromStdString(stock.toString(3)));
}

} // namespace tess::slips
