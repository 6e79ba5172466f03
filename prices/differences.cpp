// SPDX-License-Identifier: GPL-3.0-or-later
#include "prices/differences.h"
#include "store/fields.h"

#include "store/files.h"
#include "store/monthfile.h"
#include "store/period.h"
#include "store/requiredfields.h"

#include <string>
#include <unordered_map>

namespace tess::prices {

namespace {

// Works out how far a month's material receipts cost more or less than the same quantities at
// budget prices. monthDifferences opens the month's balance file and hands it to
// computeDifferences, which indexes the balance rows by code, walks the budget rows and ends with
// a total row. That work goes into an empty copy of the result table, and replaceRows brings it
// into the caller's table only once it has succeeded.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// amount − quantity × price, exact; nullopt when it would not fit a number at all.
std::optional<Decimal> difference(const Decimal& amount, const Decimal& quantity, const Decimal& price) {
    // The decimal places of the two factors add up, so below the cap this scale loses no digit:
    // 12.345 × 710.06 needs 3 + 2 = 5 places and gives 8765.69070.
    const int scale = std::min(quantity.scale() + price.scale(), Decimal::kMaxScale);
    const auto product = Decimal::mulRounded(quantity, price, scale);
    if (!product) return std::nullopt;
    return amount - *product;
}

} // namespace

QString totalRowCode() { return QStringLiteral("总  计"); }

QString missingBalanceMessage(const Period& p) { return missingMonthBookMessage(p, QStringLiteral("材料汇总台帐")); }

bool computeDifferences(const Table& ysdj, const Table& balance, Table& clyscj, QString* error) {
    RequiredFields y{ysdj, {}}, b{balance, {}}, c{clyscj, {}};
    const int yCode = y(fld::材料编号), yPrice = y(fld::dj);
    const int bCode = b(fld::材料编号), byQty = b(fld::BYSRSL), byAmt = b(fld::BYSRJE), bnQty = b(fld::BNSRSL),
              bnAmt = b(fld::BNSRJE);
    const int cCode = c(fld::材料编号), cByQty = c(fld::bysrsl), cByAmt = c(fld::bysrje), cByDiff = c(fld::byclcj),
              cLjQty = c(fld::ljsrsl), cLjAmt = c(fld::ljsrje), cLjDiff = c(fld::ljclcj);
    // All three tables are checked before clyscj is emptied, so a missing field leaves its rows
    // alone.
    for (const RequiredFields* f : {&y, &b, &c})
        if (!f->ok()) return fail(error, f->missing);

    // The first balance row of each code that has receipts, this month or this year.
    std::unordered_map<std::string, int> firstReceipt;
    for (int r = 0; r < balance.rowCount(); ++r) {
        // A row with amounts but both quantities zero counts as having no receipts and is passed
        // over.
        if (balance.isDeleted(r) || (balance.isZero(r, byQty) && balance.isZero(r, bnQty))) continue;
        const std::string_view key = balance.key(r, bCode);
        // try_emplace ignores a code already present: if rows 3 and 8 share one, row 3 stays.
        // Empty codes stay out of the map, so a budget row without a code finds no match below.
        if (!key.empty()) firstReceipt.try_emplace(std::string(key), r);
    }

    if (!clyscj.zap(error)) return false;
    Decimal monthTotal, yearTotal;
    for (int r = 0; r < ysdj.rowCount(); ++r) {
        if (ysdj.isDeleted(r)) continue;
        const auto hit = firstReceipt.find(std::string(ysdj.key(r, yCode)));
        if (hit == firstReceipt.end()) continue;
        const int s = hit->second;
        const Decimal price = ysdj.number(r, yPrice);
        // An amount of 1000 for a quantity of 10 at price 95.5 gives 1000 − 955 = 45, positive
        // because the receipts cost more than budgeted.
        const auto monthDiff = difference(balance.number(s, byAmt), balance.number(s, byQty), price);
        const auto yearDiff = difference(balance.number(s, bnAmt), balance.number(s, bnQty), price);
        if (!monthDiff || !yearDiff)
            return fail(error, QStringLiteral("材料编号 %1 的差价超出数值范围").arg(ysdj.trimmed(r, yCode)));
        const int o = clyscj.appendBlank();
        if (!clyscj.setBytes(o, cCode, balance.key(s, bCode), error) ||
            !clyscj.setNumber(o, cByQty, balance.number(s, byQty), error) ||
            !clyscj.setNumber(o, cByAmt, balance.number(s, byAmt), error) ||
            !clyscj.setNumber(o, cByDiff, *monthDiff, error) ||
            !clyscj.setNumber(o, cLjQty, balance.number(s, bnQty), error) ||
            !clyscj.setNumber(o, cLjAmt, balance.number(s, bnAmt), error) ||
            !clyscj.setNumber(o, cLjDiff, *yearDiff, error))
            return false;
        // The totals add the differences as the rows hold them, so the total row sums what is shown.
        monthTotal += clyscj.number(o, cByDiff);
        yearTotal += clyscj.number(o, cLjDiff);
    }
    // Appended even when no budget row matched; both totals are then 0.
    const int t = clyscj.appendBlank();
    // Only the differences are summed; the total row's quantities and amounts are set to zero.
    for (const int f : {cByQty, cByAmt, cLjQty, cLjAmt})
        if (!clyscj.setNumber(t, f, Decimal(), error)) return false;
    return clyscj.setText(t, cCode, totalRowCode(), error) && clyscj.setNumber(t, cByDiff, monthTotal, error) &&
           clyscj.setNumber(t, cLjDiff, yearTotal, error);
}

Outcome monthDifferences(const AppDir& dir, const Period& p, const Table& ysdj, Table& clyscj, Messages& messages) {
    const QString name =
        p.yearAsTyped().trimmed() + QStringLiteral("ye") + QString::number(p.month) + QStringLiteral(".dbf");
    bool missing = false;
    auto balance = openMonthFile(dir, p, name, missingBalanceMessage(p), messages, &missing);
    // An empty result covers both an absent file and one that failed otherwise; the flag tells
    // them apart.
    if (!balance) return missing ? Outcome::Missing : Outcome::Failed;
    QString error;
    // Built aside, so a failure leaves the previous result whole.
    Table fresh = clyscj.emptyCopy();
    if (!computeDifferences(ysdj, *balance, fresh, &error) || !replaceRows(clyscj, fresh, &error)) {
        messages.show(error, BoxKind::Ok);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

} // namespace tess::prices
