/*
 * Finds, creates and files the rows of one plan in the plan table. A selection made from the boxes
 * drives both the matching of rows and the stamping of new ones, so both work on the same cleaned
 * texts. The blank row openPlan adds has no quantity yet, and purgePlans drops it if none is
 * entered.
 */
#include "plans/entry.h"
#include "store/fields.h"

#include "store/period.h"

namespace tess::plans {

PlanSelection PlanSelection::fromBoxes(const QString& yearText, const QString& monthText, int team,
                                       const QString& planNo) {
    // Blanks inside the text go too, so "20 00" becomes "2000".
    auto bare = [](QString s) { return s.remove(QLatin1Char(' ')); };
    return {bare(yearText), QString::number(Period::monthValue(monthText)), team, bare(planNo)};
}

bool PlanSelection::holds(const Table& t, int row) const {
    return sameCode(t.text(row, fld::nf), nf) && sameCode(t.text(row, fld::yf), yf) &&
           sameCode(t.text(row, fld::jhbh), jhbh) && t.number(row, fld::dwbh) == Decimal::fromInt(dwbh);
}

std::vector<int> openPlan(Table& cljhku, const PlanSelection& plan, QString* error) {
    std::vector<int> rows;
    for (int r = 0; r < cljhku.rowCount(); ++r)
        if (!cljhku.isDeleted(r) && plan.holds(cljhku, r)) rows.push_back(r);
    if (!rows.empty() || plan.nf.isEmpty() || plan.jhbh.isEmpty()) return rows;
    const int r = cljhku.appendBlank();
    if (!stampRow(cljhku, r, plan, error)) {
        // A row that could not be stamped must not stay as a stray blank one; marked deleted, it
        // goes with the next pack.
        cljhku.setDeleted(r, true);
        return {};
    }
    return {r};
}

bool stampRow(Table& t, int row, const PlanSelection& plan, QString* error) {
    return t.setText(row, fld::nf, plan.nf, error) && t.setText(row, fld::yf, plan.yf, error) &&
           t.setNumber(row, fld::dwbh, Decimal::fromInt(plan.dwbh), error) && t.setText(row, fld::jhbh, plan.jhbh, error);
}

bool copyShortCode(Table& cljhku, int row, const Table& kmdmku, QString* error) {
    const int hit = kmdmku.findFirst(kmdmku.fieldIndex(fld::材料编号), cljhku.trimmed(row, fld::材料编号));
    // An unknown code blanks jm, so the short code of an earlier material does not stay behind.
    const QString jm = hit >= 0 ? kmdmku.trimmed(hit, kmdmku.fieldIndex(fld::JM)) : QString();
    return cljhku.setText(row, fld::jm, jm, error);
}

bool purgePlans(Table& cljhku, QString* error) {
    const int sjsl = cljhku.fieldIndex(fld::sjsl);
    // Marking comes first because pack removes marked rows. Row numbers taken before the pack no
    // longer hold after it.
    cljhku.markWhere([sjsl](const Table& t, int r) { return t.isZero(r, sjsl); });
    return cljhku.pack(error);
}

} // namespace tess::plans
