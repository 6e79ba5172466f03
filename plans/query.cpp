// SPDX-License-Identifier: GPL-3.0-or-later
#include "plans/query.h"
#include "store/fields.h"

#include "store/period.h"

namespace tess::plans {

namespace {
// Turns what is typed in the filter boxes into row tests. Each function cleans the text and looks
// up the column once, then returns a predicate that carries both, so the predicate suits tables
// with the same field order as the one it was built from. kNone hides all rows, whereas nullopt
// leaves the present filter in place. periodNumber() stands apart: it joins two texts into one
// number that can be compared.
QString bare(QString s) { return s.remove(QLatin1Char(' ')); }
const RowPredicate kNone = [](const Table&, int) { return false; };
} // namespace

Filter containsFilter(const Table& t, const QString& field, const QString& typed) {
    const QString key = bare(typed);
    const int f = t.fieldIndex(field);
    if (key.isEmpty() || f < 0) return kNone;
    return RowPredicate([key, f](const Table& tb, int r) { return tb.text(r, f).contains(key, Qt::CaseInsensitive); });
}

Filter codeFilter(const Table& t, const QString& typed) {
    const QString key = typed.trimmed();
    if (key.isEmpty()) return std::nullopt;
    const int f = t.fieldIndex(fld::材料编号);
    return RowPredicate([key, f](const Table& tb, int r) { return tb.trimmed(r, f).startsWith(key); });
}

Filter timeFilter(const Table& t, const Period& p) {
    const QString year = bare(p.yearAsTyped()), month = QString::number(p.month);
    const int nf = t.fieldIndex(fld::nf), yf = t.fieldIndex(fld::yf);
    return RowPredicate([year, month, nf, yf](const Table& tb, int r) {
        return sameCode(tb.text(r, nf), year) && sameCode(tb.text(r, yf), month);
    });
}

Filter teamFilter(const Table& t, int team) {
    const int f = t.fieldIndex(fld::dwbh);
    const Decimal n = Decimal::fromInt(team);
    return RowPredicate([n, f](const Table& tb, int r) { return tb.number(r, f) == n; });
}

long long periodNumber(const QString& yearText, const QString& monthText) {
    QString month = monthText.trimmed();
    if (month.size() == 1) month.prepend(QLatin1Char('0'));
    const QString joined = yearText.trimmed() + month;
    long long n = 0;
    // Digits count up to the first other character: "2000" and "3" join as "200003" and give
    // 200003, while "20a0" gives 20. The size test ends the loop long before n * 10 could
    // overflow.
    for (const QChar c : joined) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || n > 100000000000LL) break;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

} // namespace tess::plans
