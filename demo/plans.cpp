// SPDX-License-Identifier: GPL-3.0-or-later
// Budget unit prices and the teams' material plans.

#include "demo/generator.h"

namespace tess::demo::detail {

// The budget unit prices: the plan price of every material that moves.
std::optional<Table> Generator::ysdj(QString* error) {
    auto t = emptyTable(u"ysdj", error);
    if (!t) return std::nullopt;
    Cols c(*t, QStringLiteral("ysdj"));
    const int code = c("材料编号"), dj = c("dj");
    if (!c.check(error)) return std::nullopt;
    Rows w(*t);
    for (const Material& m : materials_) {
        if (m.weight <= 0) continue;
        const int r = t->appendBlank();
        w.text(r, code, m.code);
        w.number(r, dj, std::max<std::int64_t>(1, std::llround(double(m.price) * rng_.range(0.97, 1.05))), kAmtScale);
    }
    if (!w.done(error)) return std::nullopt;
    return t;
}

// Material plans: each working team's plan for each of the first three months, a handful
// of the materials that move most, at a few lots each. Its own random stream, so the rest
// of the data set is the same with or without plans.
std::optional<Table> Generator::cljhku(int year, QString* error) const {
    auto t = emptyTable(u"cljhku", error);
    if (!t) return std::nullopt;
    Cols c(*t, QStringLiteral("cljhku"));
    const int nf = c("nf"), yf = c("yf"), code = c("材料编号"), sjsl = c("sjsl"), dwbh = c("dwbh"), bz = c("bz"),
              jhbh = c("jhbh"), jm = c("jm");
    if (!c.check(error)) return std::nullopt;
    Rng rng(0x5EED'0000'9A1Bull);
    Rows w(*t);
    for (std::size_t i = 0; i < teams_.size(); ++i) {
        if (teams_[i].department) continue;
        for (int month = 1; month <= 3; ++month) {
            const QString number =
                QStringLiteral("JH%1-%2-%3").arg(year).arg(i + 1, 2, 10, QLatin1Char('0')).arg(month);
            const int lines = rng.between(3, 6);
            for (int k = 0; k < lines; ++k) {
                const Material& m = materials_[std::size_t(popular_.pick(rng))];
                const int r = t->appendBlank();
                w.text(r, nf, QString::number(year));
                w.text(r, yf, QString::number(month));
                w.text(r, code, m.code);
                w.number(r, sjsl, qty(m, double(m.lot) * rng.range(3.0, 10.0)), kQtyScale);
                w.number(r, dwbh, std::int64_t(i + 1), 0);
                w.text(r, jhbh, number);
                w.text(r, jm, fitBytes(m.jm, fieldWidth(*t, jm)));
                if (k == 0) w.text(r, bz, QStringLiteral("按施工进度分批进场"));
            }
        }
    }
    if (!w.done(error)) return std::nullopt;
    return t;
}

} // namespace tess::demo::detail
