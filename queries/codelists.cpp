// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/codelists.h"
#include "store/fields.h"

#include "queries/ledger.h"

#include <algorithm>

namespace tess::queries::codes {

// Builds the row order and the search filters of the code lists. The filter functions look up
// their field once and return a predicate that owns its copy of the search key, so it does not
// depend on the text box afterwards. prefix() tests its rows through beginsWith(), which trims
// both sides.
bool beginsWith(const Table& t, int row, int field, const QString& typed) {
    return t.trimmed(row, field).startsWith(typed.trimmed());
}

std::vector<int> materialOrder(const Table& kmdmku) {
    const int code = kmdmku.fieldIndex(fld::材料编号);
    std::vector<int> rows;
    for (int r = 0; r < kmdmku.rowCount(); ++r)
        if (!kmdmku.isDeleted(r)) rows.push_back(r);
    // Compares stored bytes without decoding; rows with equal codes keep their table order because
    // the sort is stable.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return kmdmku.bytes(a, code) < kmdmku.bytes(b, code); });
    return rows;
}

Filter shortCode(const Table& t, const QString& field, const QString& typed) {
    const int f = t.fieldIndex(field);
    const QString key = typed.trimmed().toUpper();
    // An empty key needs its own predicate, since contains() with an empty text would accept the
    // rows instead of rejecting them.
    if (key.isEmpty()) return RowPredicate([](const Table&, int) { return false; });
    return RowPredicate([f, key](const Table& tb, int r) { return tb.trimmed(r, f).toUpper().contains(key); });
}

Filter prefix(const Table& t, const QString& field, const QString& typed) {
    if (typed.trimmed().isEmpty()) return std::nullopt;
    const int f = t.fieldIndex(field);
    return RowPredicate([f, typed](const Table& tb, int r) { return beginsWith(tb, r, f, typed); });
}

Filter teamNumber(const Table& sgdwku, const QString& typed) {
    if (typed.trimmed().isEmpty()) return std::nullopt;
    const int f = sgdwku.fieldIndex(fld::队伍编号);
    // Converted once here, not again for each row.
    const Decimal v = textValue(typed);
    return RowPredicate([f, v](const Table& tb, int r) { return tb.number(r, f) == v; });
}

Filter teamName(const Table& sgdwku, const QString& typed) {
    const QString key = typed.trimmed();
    if (key.isEmpty()) return std::nullopt;
    const int f = sgdwku.fieldIndex(fld::队伍名称);
    return RowPredicate([f, key](const Table& tb, int r) { return tb.text(r, f).contains(key); });
}

} // namespace tess::queries::codes
