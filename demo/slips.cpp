// SPDX-License-Identifier: GPL-3.0-or-later
// One month's slips: receipts, issues and the month-end adjustment lines.

#include "demo/generator.h"

namespace tess::demo::detail {

// One month's slips: `ordinary` receipt and issue lines, then `adjustments` price
// difference lines at the month's end.
std::optional<Table> Generator::monthSlips(const Period& p, int ordinary, int adjustments, QString* error) {
    auto t = emptyTable(u"wzku", error);
    if (!t) return std::nullopt;
    Cols c(*t, QStringLiteral("wzku"));
    const int fDate = c("日期"), fNo = c("料单编号"), fZy = c("摘要"), fCode = c("材料编号"), fTeam = c("队伍编号"),
              fDir = c("收支"), fPrice = c("单价"), fQty = c("数量"), fAmt = c("金额"), fRecv = c("收料人"),
              fIssuer = c("发料人"), fSup = c("HYSBH"), fJm = c("JM"), fFz = c("fz");
    // Asked once after all the lookups and before any index is used, so a table without one of
    // these fields ends here.
    if (!c.check(error)) return std::nullopt;
    const int amtDec = fieldDecimals(*t, fAmt);
    const int priceDec = fieldDecimals(*t, fPrice);
    const QString receipt = QStringLiteral("收"), issue = QStringLiteral("支");
    const QDate first(p.year, p.month, 1);
    const int days = first.daysInMonth();

    Rows w(*t);
    int slipNo = 0;
    int made = 0;
    // Writes what the lines of one slip have in common; a caller passes an empty string where a
    // slip has no such person or supplier.
    auto header = [&](int row, const QString& no, const QDate& d, const QString& recv, const QString& issuer,
                      const QString& sup) {
        w.date(row, fDate, d);
        w.text(row, fNo, no);
        w.text(row, fRecv, recv);
        w.text(row, fIssuer, issuer);
        w.text(row, fSup, sup);
        w.number(row, fFz, 0, 0);
    };
    auto line = [&](int row, const Material& m, int team, const QString& dir, const QString& zy, std::int64_t price,
                    std::int64_t q) {
        // The scale is never lowered here, so the rescaling only adds zeros and the price keeps
        // its value.
        const Decimal dp = *Decimal(price, kAmtScale).rescaled(std::max(priceDec, kAmtScale));
        const Decimal dq = Decimal(q, kQtyScale);
        // The amount is worked out from the same price and quantity that are stored in the row,
        // and rounded once, to the decimals of the table's own amount field.
        const auto amount = Decimal::mulRounded(dp, dq, amtDec);
        w.text(row, fZy, zy);
        w.text(row, fCode, m.code);
        w.number(row, fTeam, team, 0);
        w.text(row, fDir, dir);
        w.decimal(row, fPrice, dp);
        w.number(row, fQty, q, kQtyScale);
        if (amount) w.decimal(row, fAmt, *amount);
        w.text(row, fJm, m.jm);
    };

    // `made` counts lines, not slips. Each slip takes no more than the lines still wanted, so the
    // loop ends on exactly `ordinary` unless a write fails.
    while (made < ordinary && w.ok()) {
        const QString no = QStringLiteral("%1").arg(++slipNo, 6, 10, QLatin1Char('0'));
        // Spreads the slips evenly and in date order: with 100 lines in a 31-day month, the slip
        // that starts after 50 lines gets 50 * 31 / 100 = 15 days added, the 16th. The 64-bit
        // product cannot overflow, and the outer limit keeps the date inside the month.
        const QDate d = first.addDays(std::min(days - 1, int(std::int64_t(made) * days / std::max(1, ordinary))));
        const QString& keeper = keepers_[std::size_t(rng_.below(int(keepers_.size())))];
        if (rng_.chance(0.3)) {
            // A delivery: one supplier, materials of its class, into a project department's store.
            const int firstMat = popular_.pick(rng_);
            // The first material decides the class, and the supplier and the later lines are drawn
            // to match it, so one delivery does not mix classes.
            const int cls = materials_[std::size_t(firstMat)].cls;
            const Supplier& sup = suppliers_[std::size_t(supplierOf_[std::size_t(cls)].pick(rng_))];
            const bool returned = rng_.chance(0.04); // a team's unused material back into the store
            const int team = returned ? teamPick_.pick(rng_) : departmentPick_.pick(rng_);
            const QString zy = returned ? QStringLiteral("退料入库") : u8(rng_.pick(vocab::receiptSummaries()));
            // Team numbers start at 1 and the vector at 0, hence the - 1. A return names the
            // team's first taker; a delivery names someone in about six cases of ten and otherwise
            // leaves the field empty.
            const QString driver =
                returned ? teams_[std::size_t(team - 1)].takers.front() : (rng_.chance(0.6) ? person() : QString());
            const int n = std::min(ordinary - made, rng_.between(1, 6));
            for (int k = 0; k < n; ++k) {
                Material& m = materials_[std::size_t(k == 0 ? firstMat : classPick_[std::size_t(cls)].pick(rng_))];
                const std::int64_t q = lineQty(m, rng_.range(0.5, 1.5));
                // The price moves from 4% below to 6% above the material's own for this line only;
                // m.price stays as it is, and issues use it unchanged.
                const std::int64_t price = priceNear(m, 0.96, 1.06);
                const int row = t->appendBlank();
                header(row, no, d, keeper, driver, returned ? QString() : sup.number);
                line(row, m, team, receipt, zy, price, q);
                // Counted at once, so that the issues drawn later find this stock.
                m.qty += q;
            }
            made += n;
        } else {
            // Issues to one team, each line within the stock where the stock allows.
            const int team = teamPick_.pick(rng_);
            const Team& tm = teams_[std::size_t(team - 1)];
            const QString& taker = tm.takers[std::size_t(rng_.below(int(tm.takers.size())))];
            const QString zy = u8(rng_.pick(vocab::issueSummaries()));
            const int n = std::min(ordinary - made, rng_.between(1, 8));
            for (int k = 0; k < n; ++k) {
                Material* m = nullptr;
                for (int tries = 0; tries < 6 && !m; ++tries) {
                    Material& cand = materials_[std::size_t(popular_.pick(rng_))];
                    // A candidate needs at least one whole step in stock; after six misses the
                    // search gives up.
                    if (cand.qty >= cand.step) m = &cand;
                }
                if (!m) m = &materials_[std::size_t(popular_.pick(rng_))]; // now and then one goes short
                std::int64_t q = lineQty(*m, rng_.range(0.05, 0.5));
                // Cuts the line down to the whole steps in stock: with a step of 1000 and 2500 in
                // stock, a draw of 4000 becomes 2500 / 1000 * 1000 = 2000. A material with less
                // than one step is not cut.
                if (m->qty >= m->step && q > m->qty) q = std::max(m->step, m->qty / m->step * m->step);
                // Has to follow the cut, because a smaller quantity may bring the amount down to
                // 0.
                q = nonZeroAmount(*m, m->price, q);
                const int row = t->appendBlank();
                header(row, no, d, taker, keeper, QString());
                line(row, *m, team, issue, zy, m->price, q);
                // A material that went short falls below 0 here, and the tries above pass it over
                // until receipts bring it back to a step.
                m->qty -= q;
            }
            made += n;
        }
    }

    // Invoices that arrive at the month's end settle price differences: quantity 0, a typed amount.
    const QDate last = first.addDays(days - 1);
    int adjMade = 0;
    while (adjMade < adjustments && w.ok()) {
        // The numbering runs on from the ordinary slips, so no number is used twice in the month.
        const QString no = QStringLiteral("%1").arg(++slipNo, 6, 10, QLatin1Char('0'));
        const int n = std::min(adjustments - adjMade, rng_.between(1, 2));
        const bool onReceipt = rng_.chance(0.75);
        const Material& lead = materials_[std::size_t(popular_.pick(rng_))];
        const Supplier& sup = suppliers_[std::size_t(supplierOf_[std::size_t(lead.cls)].pick(rng_))];
        const QString& keeper = keepers_[std::size_t(rng_.below(int(keepers_.size())))];
        const int team = onReceipt ? departmentPick_.pick(rng_) : teamPick_.pick(rng_);
        for (int k = 0; k < n; ++k) {
            const Material& m = k == 0 ? lead : materials_[std::size_t(classPick_[std::size_t(lead.cls)].pick(rng_))];
            // Takes 0.5% to 3% of the value of a typical lot, but at least 100 in units of the
            // amount scale: a lot worth 200000 at 1% gives 2000, one worth 10000 is held at 100.
            // The sign is drawn afterwards, so the minimum holds for negative amounts as well.
            std::int64_t amt =
                std::max<std::int64_t>(100, std::llround(double(amountOf(m.price, m.lot)) * rng_.range(0.005, 0.03)));
            if (rng_.chance(0.3)) amt = -amt;
            const int row = t->appendBlank();
            header(row, no, last, keeper, QString(), onReceipt ? sup.number : QString());
            w.text(row, fZy, u8(rng_.pick(vocab::adjustmentSummaries())));
            w.text(row, fCode, m.code);
            w.number(row, fTeam, team, 0);
            w.text(row, fDir, onReceipt ? receipt : issue);
            // Written field by field because line() would multiply the quantity of 0 into an
            // amount of 0. The stock is not touched either.
            w.number(row, fPrice, 0, 0);
            w.number(row, fQty, 0, 0);
            w.number(row, fAmt, amt, kAmtScale);
            w.text(row, fJm, m.jm);
        }
        adjMade += n;
    }
    if (!w.done(error)) return std::nullopt;
    return t;
}

// A quantity near `v` thousandths in the material's steps, at least one step.
std::int64_t Generator::qty(const Material& m, double v) const {
    // With a step of 1000, 2600 rounds to 3 steps and gives 3000, while 300 rounds to none and is
    // raised to 1000.
    return std::max<std::int64_t>(m.step, std::llround(v / double(m.step)) * m.step);
}

std::int64_t Generator::priceNear(const Material& m, double lo, double hi) {
    // The lower limit of 1 keeps a small price from rounding to 0.
    return std::max<std::int64_t>(1, std::llround(double(m.price) * rng_.range(lo, hi)));
}

std::int64_t Generator::lineQty(const Material& m, double lots) {
    return nonZeroAmount(m, m.price, qty(m, double(m.lot) * lots * rng_.range(0.6, 1.4)));
}

// Every slip line keeps an amount other than 0.
std::int64_t Generator::nonZeroAmount(const Material& m, std::int64_t price, std::int64_t q) {
    while (amountOf(price, q) == 0) q += m.step;
    // The loop ends only if the price is not 0 and the step is above 0; with a price of 0 no
    // quantity would ever give an amount.
    return q;
}

// The two draws stand in separate statements to fix their order. Within one expression C++ leaves
// open which operand is evaluated first, and the same seed could then give other names.
QString Generator::person() {
    QString name = u8(rng_.pick(vocab::surnames()));
    return name + u8(rng_.pick(vocab::givenNames()));
}

} // namespace tess::demo::detail
