// SPDX-License-Identifier: GPL-3.0-or-later
#include "payments/arrears.h"
#include "store/fields.h"

#include "store/catalogue.h"
#include "store/commit.h"
#include "store/gbk.h"
#include "store/period.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tess::payments {

namespace {

// Works out, per supplier, the goods supplied against the money paid up to a period, and stores
// the result in two tables. analyseArrears checks the typed period and opens the two source and
// two result tables; arrearsLines sums each source with totalsBySupplier and joins the sums by
// supplier number; fillArrearsTables writes the lines. Periods are compared as single numbers,
// year × 100 + month. Nothing is handed to the save until every line has been written, and one
// commit covers both result tables.
struct Totals {
    Decimal sum = Decimal(0, 2);
    QString hysjm;
};

// Without the padding text() drops.
std::string_view unpadded(std::string_view b) {
    while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
    return b;
}

// is_transparent here, together with std::equal_to<>, lets find take a string_view directly; a
// std::string is built only when a new key is stored.
struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using ByBytes = std::unordered_map<std::string, V, BytesHash, std::equal_to<>>;

// Sums `amount` per trimmed supplier number over the rows up to the period, ascending by number.
// The year, month and number fields hold a handful of values: each is decoded once, the first
// time its bytes come.
std::map<QString, Totals> totalsBySupplier(const Table& t, QStringView amount, int periodNumber, bool takeJm) {
    std::map<QString, Totals> out;
    const int bh = t.fieldIndex(fld::hysbh), je = t.fieldIndex(amount), nf = t.fieldIndex(fld::nf),
              yf = t.fieldIndex(fld::yf), jm = t.fieldIndex(fld::hysjm);
    // A table without the number or amount field gives no totals and no error.
    if (bh < 0 || je < 0) return out;
    ByBytes<int> years, months;
    // Keyed by the raw bytes, padding included, and pointing into out. That is sound because
    // std::map never moves its elements when others are inserted.
    ByBytes<Totals*> suppliers;
    // Rows come grouped by month: the last row's period is mostly this one's.
    std::string_view lastYear, lastMonth;
    int lastPeriod = 0;
    const auto value = [](ByBytes<int>& seen, std::string_view b, int (*read)(const QString&)) {
        auto it = seen.find(b);
        if (it == seen.end()) it = seen.emplace(std::string(b), read(gbk::decode(unpadded(b)))).first;
        return it->second;
    };
    for (int r = 0; r < t.rowCount(); ++r) {
        if (t.isDeleted(r)) continue;
        const std::string_view year = t.bytes(r, nf), month = t.bytes(r, yf);
        // The null data pointer marks that no row has been seen yet, so a first row with blank
        // fields is still worked out.
        if (lastYear.data() == nullptr || year != lastYear || month != lastMonth) {
            // Year 2024 and month 3 give 202403. The factor 100 leaves room for two digits of
            // month, so the order of the numbers is the order of the months: 202312 comes before
            // 202401.
            lastPeriod = value(years, year, &Period::yearValue) * 100 + value(months, month, &Period::monthValue);
            lastYear = year;
            lastMonth = month;
        }
        if (lastPeriod > periodNumber) continue;
        const std::string_view number = t.bytes(r, bh);
        auto s = suppliers.find(number);
        if (s == suppliers.end()) {
            // Two byte forms that trim to the same number share one entry: the second finds it
            // already there, fresh is false, and its rows add to the same sum. The short code
            // therefore comes from the first counted row, even if it is blank there.
            auto [it, fresh] = out.try_emplace(t.trimmed(r, bh));
            if (fresh && takeJm && jm >= 0) it->second.hysjm = t.trimmed(r, jm);
            s = suppliers.emplace(std::string(number), &it->second).first;
        }
        s->second->sum += t.number(r, je);
    }
    return out;
}

// A table only read: in place; empty with the catalogue's fields when the folder has none.
std::optional<Table> readOrEmpty(const AppDir& dir, QStringView name, QString* error) {
    // The name must be in the catalogue, since the result of find is used unchecked. The same
    // holds for refilled.
    const QString path = catalogue::pathOf(dir, name);
    if (QFileInfo::exists(path)) return Table::openInPlace(path, error);
    return Table(catalogue::find(name)->fields);
}

// A table refilled whole: its rows are never read.
std::optional<Table> refilled(const AppDir& dir, QStringView name, QString* error) {
    const QString path = catalogue::pathOf(dir, name);
    if (QFileInfo::exists(path)) return Table::openEmptied(path, error);
    return Table(catalogue::find(name)->fields);
}

} // namespace

int periodNumberOf(const QString& nf, const QString& yf) {
    return Period::yearValue(nf) * 100 + Period::monthValue(yf);
}

// With 100 supplied by A, and payments of 30 to A and 5 to B, the lines are A owing 70, then B
// owing -5.
std::vector<ArrearsLine> arrearsLines(const Table& hfjs, const Table& hysfkku, int periodNumber) {
    const auto supplied = totalsBySupplier(hfjs, fld::je, periodNumber, true);
    auto paid = totalsBySupplier(hysfkku, fld::fkje, periodNumber, false);
    std::vector<ArrearsLine> lines;
    lines.reserve(supplied.size() + paid.size());
    for (const auto& [number, s] : supplied) {
        ArrearsLine l{number, s.hysjm, s.sum, Decimal(0, 2)};
        // Equal numbers are matched only when not empty; settlement rows always name a supplier.
        if (auto it = paid.find(number); it != paid.end() && !number.isEmpty()) {
            l.paid = it->second.sum;
            l.hasPayments = true;
            // Matched payments are taken out, so what remains for the last loop is just the
            // numbers without a supplied line. An empty number is never matched and can give two
            // lines, one for each side.
            paid.erase(it);
        }
        lines.push_back(l);
    }
    for (const auto& [number, p] : paid) lines.push_back({number, QString(), Decimal(0, 2), p.sum, true});
    return lines;
}

bool fillArrearsTables(const std::vector<ArrearsLine>& lines, Table& hkhz, Table& hkfkhz, QString* error) {
    // The rows are built in copies first, so a text or figure that is refused returns before
    // either target has been touched.
    Table goods = hkhz.emptyCopy(), pays = hkfkhz.emptyCopy();
    for (const ArrearsLine& l : lines) {
        const int r = goods.appendBlank();
        if (!goods.setText(r, fld::hysbh, l.hysbh, error) || !goods.setNumber(r, fld::je, l.supplied, error) ||
            !goods.setNumber(r, fld::fkje, l.paid, error) || !goods.setText(r, fld::hysjm, l.hysjm, error))
            return false;
    }
    // The paid totals in supplier number order, as the analysis carried them.
    std::vector<const ArrearsLine*> paid;
    for (const ArrearsLine& l : lines)
        if (l.hasPayments) paid.push_back(&l);
    std::stable_sort(paid.begin(), paid.end(),
                     [](const ArrearsLine* a, const ArrearsLine* b) { return a->hysbh < b->hysbh; });
    for (const ArrearsLine* l : paid) {
        const int r = pays.appendBlank();
        if (!pays.setText(r, fld::hysbh, l->hysbh, error) || !pays.setNumber(r, fld::fkje, l->paid, error))
            return false;
    }
    if (!hkhz.zap(error) || !hkfkhz.zap(error)) return false;
    return hkhz.appendFrom(goods, error) && hkfkhz.appendFrom(pays, error);
}

bool analyseArrears(const AppDir& dir, const QString& yearText, const QString& monthText, Messages& messages,
                    std::vector<ArrearsLine>* out) {
    const QString year = yearText.trimmed(), month = monthText.trimmed();
    bool monthOk = !month.isEmpty() && month.size() <= 2;
    // The month is checked for digits only, so that 13 passes. The fixed month "1" in the next
    // check lets fromBoxes judge the year alone.
    for (const QChar c : month) monthOk = monthOk && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!Period::fromBoxes(year, QStringLiteral("1")) || !monthOk)
        return messages.stopWith(QStringLiteral("年份须为 2000 年以后的四位数，月份须为一到两位数字"));
    // 2024 and 13 give 202413, above every month of 2024. Month 0 gives 202400, which stops before
    // January but still counts all of 2023.
    const int period = year.toInt() * 100 + month.toInt();

    QString error;
    auto hfjs = readOrEmpty(dir, u"hfjs", &error);
    if (!hfjs) return messages.stopWith(error);
    auto pays = readOrEmpty(dir, u"hysfkku", &error);
    if (!pays) return messages.stopWith(error);
    auto hkhz = refilled(dir, u"hkhz", &error);
    if (!hkhz) return messages.stopWith(error);
    auto hkfkhz = refilled(dir, u"hkfkhz", &error);
    if (!hkfkhz) return messages.stopWith(error);

    // From here a failure returns before the commit. The lines are moved to the caller only once
    // both tables have been saved, so out is untouched on failure.
    std::vector<ArrearsLine> lines = arrearsLines(*hfjs, *pays, period);
    if (!fillArrearsTables(lines, *hkhz, *hkfkhz, &error)) return messages.stopWith(error);
    // Both tables in one step: never the goods of this run beside the payments of another.
    commit::MultiSave save(dir);
    save.add(*hkfkhz, catalogue::pathOf(dir, u"hkfkhz"));
    save.add(*hkhz, catalogue::pathOf(dir, u"hkhz"));
    if (!save.commit(&error)) return messages.stopWith(error);
    if (out) *out = std::move(lines);
    return true;
}

} // namespace tess::payments
