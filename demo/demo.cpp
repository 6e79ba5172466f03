// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo/demo.h"

#include "demo/generator.h"
#include "payments/settlement.h"
#include "store/commit.h"

namespace tess::demo {

// Fills a demonstration data folder from a fixed seed. One Generator yields the codes, then the
// balances before the first month, then the slips month by month; the order matters because the
// calls share its random stream and the balances set the stock the slips start from. Settlement
// and supplier payments are derived from those slips. Tables are staged in a MultiSave and
// committed together at the end, while writeSlipFile() makes a single month and saves it straight
// to the given path.
int materialCount(int scale) { return std::min(60000, 400 * std::max(1, scale)); }
int teamCount(int scale) { return std::min(60, 18 + 2 * std::max(1, scale)); }
int supplierCount(int scale) { return std::min(999, 30 + 3 * std::max(1, scale)); }
// Has no upper cap, unlike the counts above, which stop growing at scale 150 (materials), 21
// (teams) and 323 (suppliers).
int linesPerYear(int scale) { return 10000 * std::max(1, scale); }

namespace {

using namespace detail;

// Integer division: 834 lines give 2 adjustment lines, 10000 give 7.
int adjustmentsFor(int lines) { return 2 + lines / 2000; }

} // namespace

bool generate(const AppDir& dir, const Options& o, QString* error, Messages* progress, Summary* summary) {
    // With these limits the latest slip month is December 9004, so years keep four digits.
    if (o.scale < 1 || o.scale > kMaxScale || o.months < 1 || o.months > kMaxMonths || o.firstYear < 2000 ||
        o.firstYear > 9000) {
        if (error) *error = QStringLiteral("演示数据参数无效");
        return false;
    }
    auto status = [&](const QString& s) {
        if (progress) progress->status(s);
    };
    for (const QString& folder : {dir.root(), dir.data()}) {
        if (!QDir().mkpath(folder)) {
            if (error) *error = QStringLiteral("无法建立文件夹 %1").arg(folder);
            return false;
        }
    }

    // Every table of the demo folder, and the empty ones it lacks, appear in one step: a run
    // cut short leaves the folder as it was, never a half-made demo folder that looks whole.
    // Each table is written in the background as soon as it is made, and let go once written.
    commit::MultiSave commit(dir);
    QStringList written;
    Summary sum;
    const QString root = QDir(dir.root()).absolutePath();
    // Moves the table out and empties `t`, so the row count is taken first and callers must finish
    // reading a table before saving it.
    auto save = [&](std::optional<Table>& t, const QString& path) {
        sum.files.emplace_back(QDir(root).relativeFilePath(path), t->rowCount());
        written << path;
        commit.addFinal(std::make_shared<const Table>(std::move(*t)), path);
        t.reset();
        return true;
    };
    auto saveTable = [&](std::optional<Table> t, QStringView name) {
        return t && save(t, catalogue::pathOf(dir, name));
    };

    Generator g(o.scale, kSeed);
    status(QStringLiteral("正在生成代码库……"));
    if (!g.build(error)) return false;
    // Evaluated left to right, stopping at the first failure. ysdj() advances the shared random
    // stream, so moving it changes the balances and slips that follow.
    if (!saveTable(g.kmdmku(error), u"kmdmku") || !saveTable(g.sgdwku(error), u"sgdwku") ||
        !saveTable(g.hysbmku(error), u"hysbmku") || !saveTable(g.ysdj(error), u"ysdj"))
        return false;
    sum.materials = int(g.materials().size());
    sum.teams = int(g.teams().size());
    sum.suppliers = int(g.suppliers().size());

    const Period start{o.firstYear, 1};
    const Period before = start.previous();
    status(QStringLiteral("正在生成%1年%2月余额……").arg(before.year).arg(before.month));
    {
        auto t = g.openingBalances(error);
        if (!t || !save(t, resolveFile(dir.data(), before.balanceFile()))) return false;
    }

    const long long perYear = linesPerYear(o.scale);
    // A second copy for the settlement, as the first was handed over to the commit.
    auto suppliers = g.hysbmku(error);
    auto hfjs = emptyTable(u"hfjs", error);
    if (!suppliers || !hfjs) return false;
    std::vector<std::pair<Period, std::map<QString, Decimal>>> delivered;
    Period p = start;
    for (int i = 0; i < o.months; ++i) {
        status(QStringLiteral("正在生成%1年%2月料单……").arg(p.year).arg(p.month));
        // The weights sum to 12 and each month rounds up, so a full year never falls below
        // `perYear`: at scale 1, January gets 667 lines and February 584.
        const int lines = int(std::ceil(double(perYear) / 12.0 * monthWeight(p.month)));
        auto t = g.monthSlips(p, lines, adjustmentsFor(lines), error);
        if (!t) return false;
        sum.slipLines += t->rowCount();
        // The month settled, as the office does at each month's end, and what each supplier delivered.
        auto rows = payments::settlementRows(*t, *suppliers, *hfjs, p.yearText(), p.monthText(), error);
        if (!rows || !hfjs->appendFrom(*rows, error)) return false;
        if (!save(t, resolveFile(dir.data(), p.slipFile()))) return false;
        // A month gets its entry even without deliveries, because supplierPayments() dates each
        // month's payments by the entry after it.
        auto& month = delivered.emplace_back(p, std::map<QString, Decimal>{}).second;
        for (int r = 0; r < rows->rowCount(); ++r) {
            Decimal& d = month.try_emplace(rows->trimmed(r, u"hysbh"), Decimal(0, 2)).first->second;
            d += rows->number(r, u"je");
        }
        // Leaves `p` one month past the last one made; `last` below steps back again, for example
        // from January 2026 to December 2025.
        p = p.month == 12 ? Period{p.year + 1, 1} : Period{p.year, p.month + 1};
    }
    if (!saveTable(std::move(hfjs), u"hfjs") ||
        !saveTable(supplierPayments(delivered, g.suppliers(), error), u"hysfkku"))
        return false;
    if (!saveTable(g.cljhku(o.firstYear, error), u"cljhku")) return false;
    status(QStringLiteral("正在保存……"));
    // `written` names the tables already staged, so that only the others are added as empty ones.
    if (!catalogue::stageMissing(dir, commit, written, nullptr, error) || !commit.commit(error)) return false;
    // Only the opening balance is written: every month with slips is still to be posted.
    const Period last = p.month == 1 ? Period{p.year - 1, 12} : Period{p.year, p.month - 1};
    const auto name = [](const Period& m) { return QStringLiteral("%1年%2月").arg(m.year).arg(m.month); };
    sum.posting = QStringLiteral("已登帐的月份：无（%1的余额为期初余额）\n未登帐的月份：%2至%3，请从%2起逐月登帐")
                      .arg(name(before), name(start), name(last));
    if (summary) *summary = std::move(sum);
    return true;
}

bool writeSlipFile(const QString& path, int lines, int scale, QString* error, std::uint64_t seed) {
    if (lines < 0) {
        if (error) *error = QStringLiteral("行数无效");
        return false;
    }
    Generator g(scale, seed);
    if (!g.build(error)) return false;
    // Called for the stock it sets in the generator; the table itself is dropped.
    if (!g.openingBalances(error)) return false;
    // Adjustments count towards the total: 10000 lines become 9993 ordinary and 7 adjustments, and
    // 1 line becomes a single adjustment.
    const int adj = std::min(lines, adjustmentsFor(lines));
    auto t = g.monthSlips(Period{2025, 3}, lines - adj, adj, error);
    return t && t->saveAs(path, error);
}

} // namespace tess::demo
