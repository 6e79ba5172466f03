// SPDX-License-Identifier: GPL-3.0-or-later
#include "payments/filters.h"
#include "store/fields.h"

#include "master/search.h"
#include "store/period.h"

namespace tess::payments {

using master::Match;
using master::SearchRule;
using master::WhenEmpty;

// Turns what is typed in a filter box into a row predicate. The text filters differ only in the
// rule they pass to master::searchFilter: field, kind of match, letter case and what an empty box
// does. The period filter compares nf and yf itself.
Filter bySupplierShortCode(const QString& typed) {
    return master::searchFilter({fld::hysjm, Match::Contains, true, WhenEmpty::ShowNone}, typed);
}

Filter bySupplierNumber(const QString& typed) {
    return master::searchFilter({fld::hysbh, Match::BeginsWith, false, WhenEmpty::KeepFilter}, typed);
}

Filter byMaterialShortCode(const QString& typed) {
    return master::searchFilter({fld::cljm, Match::BeginsWith, true, WhenEmpty::ShowAll}, typed);
}

Filter byMaterialCode(const QString& typed) {
    return master::searchFilter({fld::clbh, Match::BeginsWith, false, WhenEmpty::ShowAll}, typed);
}

// The year is compared as text, the month as a number. An empty yf is refused first, whatever
// number it would read as.
Filter byPeriod(const Period& p) {
    return RowPredicate([year = p.yearAsTyped().trimmed(), month = p.month](const Table& t, int r) {
        const QString yf = t.trimmed(r, fld::yf);
        return t.trimmed(r, fld::nf) == year && !yf.isEmpty() && Period::monthValue(yf) == month;
    });
}

} // namespace tess::payments
