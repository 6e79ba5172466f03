// SPDX-License-Identifier: GPL-3.0-or-later
// Payments to the suppliers, after the settlement of each month's receipts.

#include "demo/generator.h"

namespace tess::demo::detail {

// Payments to the suppliers: a month's deliveries are mostly paid for in the month after, in
// round sums by cheque or wire, so at the end some suppliers are owed money and a few are
// paid ahead. `delivered` holds, per month, the receipt amount of each supplier.
std::optional<Table> supplierPayments(const std::vector<std::pair<Period, std::map<QString, Decimal>>>& delivered,
                                      const std::vector<Supplier>& suppliers, QString* error) {
    auto t = emptyTable(u"hysfkku", error);
    if (!t) return std::nullopt;
    std::map<QString, QString> jm;
    for (const Supplier& s : suppliers) jm[s.number] = s.jm;
    static const std::pair<const char*, double> methods[] = {
        {"转帐支票", 0.35}, {"电汇", 0.3},          {"银行承兑汇票", 0.15}, {"现金", 0.05},
        {"现金支票", 0.05}, {"商业承兑汇票", 0.04}, {"银行保理", 0.03},     {"其他", 0.03}};
    Picker method;
    for (int i = 0; i < int(std::size(methods)); ++i) method.add(i, methods[i].second);
    Rng rng(kSeed + 7);
    for (std::size_t m = 0; m + 1 < delivered.size(); ++m) {
        const Period paid = delivered[m + 1].first;
        for (const auto& [number, amount] : delivered[m].second) {
            if (amount <= Decimal(0, 0) || !rng.chance(0.9)) continue;
            const double share = rng.chance(0.08) ? rng.range(1.0, 1.15) : rng.range(0.75, 1.0);
            long long rest = std::max(1LL, std::llround(amount.toDouble() * share / 100.0)) * 100;
            for (int k = rng.between(1, 2); k > 0 && rest > 0; --k) {
                const long long sum =
                    k == 1 ? rest : std::max(100LL, std::llround(double(rest) * rng.range(0.3, 0.7) / 100.0) * 100);
                rest -= sum;
                const int r = t->appendBlank();
                if (!t->setDate(r, u"rq", QDate(paid.year, paid.month, rng.between(1, 28)), error) ||
                    !t->setText(r, u"hysbh", number, error) ||
                    !t->setText(r, u"fkfs", u8(methods[method.pick(rng)].first), error) ||
                    !t->setNumber(r, u"fkje", Decimal(sum * 100, 2), error) ||
                    !t->setText(r, u"hysjm", jm[number], error) || !t->setText(r, u"nf", paid.yearText(), error) ||
                    !t->setText(r, u"yf", paid.monthText(), error))
                    return std::nullopt;
            }
        }
    }
    return t;
}

} // namespace tess::demo::detail
