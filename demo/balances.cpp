// SPDX-License-Identifier: GPL-3.0-or-later
// The month balance file before the first month with slips.

#include "demo/generator.h"

namespace tess::demo::detail {

// The month balance file before the first month with slips: one row per material,
// figures that posting's invariants hold for; sets the stock the slips start from.
std::optional<Table> Generator::openingBalances(QString* error) {
    auto t = emptyTable(u"yeku", error);
    if (!t) return std::nullopt;
    Cols c(*t, QStringLiteral("yeku"));
    const int code = c("材料编号"), ncsl = c("NCYESL"), ncje = c("NCYEJE"), sysl = c("SYJZSL"), syje = c("SYJZJE"),
              bnsrsl = c("BNSRSL"), bnsrje = c("BNSRJE"), bysrsl = c("BYSRSL"), bysrje = c("BYSRJE"),
              bncksl = c("BNCKSL"), bnckje = c("BNCKJE"), bycksl = c("BYCKSL"), byckje = c("BYCKJE"),
              byjzsl = c("BYJZSL"), byjzje = c("BYJZJE"), jm = c("JM");
    if (!c.check(error)) return std::nullopt;
    Rows w(*t);
    for (Material& m : materials_) {
        const int r = t->appendBlank();
        w.text(r, code, m.code);
        w.text(r, jm, m.jm);
        const bool stocked = m.weight > 0 ? rng_.chance(0.9) : rng_.chance(0.15);
        if (!stocked) {
            m.qty = 0;
            for (int f : {ncsl, ncje, sysl, syje, bnsrsl, bnsrje, bysrsl, bysrje, bncksl, bnckje, bycksl, byckje,
                          byjzsl, byjzje})
                w.number(r, f, 0, 0);
            continue;
        }
        // Accounts opened some years ago with stock O; movements until the end of the
        // year before; January to November; December. Issues go out at the moving
        // average, so a closing amount always belongs to its closing quantity.
        // Each draw in its own statement: the order of argument evaluation is not fixed.
        Stock s;
        s.qty = qty(m, double(m.lot) * rng_.range(0.0, 2.0));
        s.amt = amountOf(priceNear(m, 0.92, 1.0), s.qty);
        auto stage = [&](double inLo, double inHi, double pLo, double pHi, double closeLo, double closeHi,
                         double inChance) {
            const std::int64_t in = rng_.chance(inChance) ? qty(m, double(m.lot) * rng_.range(inLo, inHi)) : 0;
            const std::int64_t price = priceNear(m, pLo, pHi);
            const std::int64_t closing = target(m, rng_.range(closeLo, closeHi));
            return s.move(in, price, closing);
        };
        const Flow pre = stage(4, 14, 0.9, 1.0, 0.5, 3.0, 1.0);
        const Stock yearStart = s;
        const Flow jan = stage(3, 11, 0.95, 1.03, 0.3, 3.0, 1.0);
        const Stock lastMonth = s;
        const Flow dec = stage(0.5, 1.5, 0.97, 1.03, 0.3, 2.5, 0.6);

        w.number(r, ncsl, yearStart.qty, kQtyScale);
        w.number(r, ncje, yearStart.amt, kAmtScale);
        w.number(r, sysl, lastMonth.qty, kQtyScale);
        w.number(r, syje, lastMonth.amt, kAmtScale);
        w.number(r, bnsrsl, pre.inQty + jan.inQty + dec.inQty, kQtyScale);
        w.number(r, bnsrje, pre.inAmt + jan.inAmt + dec.inAmt, kAmtScale);
        w.number(r, bysrsl, dec.inQty, kQtyScale);
        w.number(r, bysrje, dec.inAmt, kAmtScale);
        w.number(r, bncksl, pre.outQty + jan.outQty + dec.outQty, kQtyScale);
        w.number(r, bnckje, pre.outAmt + jan.outAmt + dec.outAmt, kAmtScale);
        w.number(r, bycksl, dec.outQty, kQtyScale);
        w.number(r, byckje, dec.outAmt, kAmtScale);
        w.number(r, byjzsl, s.qty, kQtyScale);
        w.number(r, byjzje, s.amt, kAmtScale);
        m.qty = s.qty;
    }
    if (!w.done(error)) return std::nullopt;
    return t;
}

} // namespace tess::demo::detail
