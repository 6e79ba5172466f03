// SPDX-License-Identifier: GPL-3.0-or-later
#include "plans/entry.h"
#include "store/fields.h"

#include "store/period.h"

namespace tess::plans {

// Ties rows of the plan table to the four values that name a plan. of() cleans up what was typed,
// holds() compares a row with the result, and stampRow() writes the same four fields, so a row
// that openPlan() appends is one it finds again next time. At the end of entry uncodedLines() only
// reports rows, while purgePlans() removes them, so a caller has to ask the first before running
// the second.
PlanSelection PlanSelection::of(const Period& p, int team, const QString& planNo) {
    auto bare = [](QString s) { return s.remove(QLatin1Char(' ')); };
    // A plan number is free text: a blank inside it is part of it ("JH 1" is not "JH1").
    return {bare(p.yearAsTyped()), QString::number(p.month), team, planNo.trimmed()};
}

bool PlanSelection::holds(const Table& t, int row) const {
    return sameCode(t.text(row, fld::nf), nf) && sameCode(t.text(row, fld::yf), yf) &&
           sameCode(t.text(row, fld::jhbh), jhbh) && t.number(row, fld::dwbh) == Decimal::fromInt(dwbh);
}

std::vector<int> openPlan(Table& cljhku, const PlanSelection& plan, QString* error) {
    std::vector<int> rows;
    for (int r = 0; r < cljhku.rowCount(); ++r)
        if (!cljhku.isDeleted(r) && plan.holds(cljhku, r)) rows.push_back(r);
    // holds() matches no row when the year or plan number is empty, so a row appended for such a
    // selection could not be found again.
    if (!rows.empty() || plan.nf.isEmpty() || plan.jhbh.isEmpty()) return rows;
    const int r = cljhku.appendBlank();
    if (!stampRow(cljhku, r, plan, error)) {
        // A row that took only some of the four values is marked, so later scans skip it and the
        // next pack drops it.
        cljhku.setDeleted(r, true);
        return {};
    }
    return {r};
}

bool stampRow(Table& t, int row, const PlanSelection& plan, QString* error) {
    return t.setText(row, fld::nf, plan.nf, error) && t.setText(row, fld::yf, plan.yf, error) &&
           t.setNumber(row, fld::dwbh, Decimal::fromInt(plan.dwbh), error) &&
           t.setText(row, fld::jhbh, plan.jhbh, error);
}

bool copyShortCode(Table& cljhku, int row, const Table& kmdmku, QString* error) {
    const int hit = kmdmku.findFirst(kmdmku.fieldIndex(fld::材料编号), cljhku.trimmed(row, fld::材料编号));
    const QString jm = hit >= 0 ? kmdmku.trimmed(hit, kmdmku.fieldIndex(fld::JM)) : QString();
    return cljhku.setText(row, fld::jm, jm, error);
}

std::vector<int> uncodedLines(const Table& cljhku) {
    std::vector<int> rows;
    const int code = cljhku.fieldIndex(fld::材料编号), sjsl = cljhku.fieldIndex(fld::sjsl),
              bz = cljhku.fieldIndex(fld::bz);
    if (code < 0) return rows;
    for (int r = 0; r < cljhku.rowCount(); ++r) {
        if (cljhku.isDeleted(r) || !cljhku.trimmed(r, code).isEmpty()) continue;
        // A column the table lacks has index -1 and simply drops out of the test.
        if ((sjsl >= 0 && !cljhku.isZero(r, sjsl)) || (bz >= 0 && !cljhku.trimmed(r, bz).isEmpty())) rows.push_back(r);
    }
    return rows;
}

bool purgePlans(Table& cljhku, QString* error) {
    const int sjsl = cljhku.fieldIndex(fld::sjsl);
    // Packing takes out the marked rows, so row numbers collected earlier no longer hold
    // afterwards.
    cljhku.markWhere([sjsl](const Table& t, int r) { return t.isZero(r, sjsl); });
    return cljhku.pack(error);
}

} // namespace tess::plans
