// SPDX-License-Identifier: GPL-3.0-or-later
#include "prices/budget.h"
#include "store/fields.h"

namespace tess::prices {

// Fills an empty budget price table from the material codes, and later marks the shown rows priced
// 0 and packs the table, which also removes rows marked earlier.
bool seedBudgetPrices(Table& ysdj, const Table& kmdmku, QString* error) {
    if (ysdj.rowCount() > 0) return false;
    return ysdj.appendFrom(kmdmku, error);
}

bool purgeBudgetPrices(Table& ysdj, const std::vector<int>& shown, QString* error) {
    const int dj = ysdj.fieldIndex(fld::dj);
    for (const int r : shown) {
        if (r >= 0 && r < ysdj.rowCount() && ysdj.number(r, dj).isZero()) ysdj.setDeleted(r, true);
    }
    return ysdj.pack(error);
}

} // namespace tess::prices
