// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline price-diff YEAR MONTH: the month's budget price differences into clyscj, as the
// screen computes them, printed one material a line with the total last.

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "prices/differences.h"
#include "store/catalogue.h"

namespace tess::app {
namespace {

constexpr const char* kUsage = "[--app-dir DIR] price-diff YEAR MONTH";

int runPriceDiff(const Invocation& inv) {
    CommandArgs args(inv, kUsage);
    if (!args.parse()) return kUsageError;
    if (args.size() != 2) return args.usage();
    const auto period = periodArgs(args[0], args[1]);
    if (!period) return kBadArguments;
    const AppDir dir = inv.appDir();
    QString error;
    auto ysdj = openOrCreate(dir, u"ysdj", OpenMode::ReadOnly, &error);
    // Its rows are all replaced: never read.
    auto clyscj = ysdj ? openToRefill(dir, u"clyscj", &error) : std::nullopt;
    if (!clyscj) {
        err(error);
        return 1;
    }
    PrintedMessages messages;
    if (prices::monthDifferences(dir, *period, *ysdj, *clyscj, messages) != prices::Outcome::Done) return 1;
    if (!clyscj->save(&error)) {
        err(error);
        return 1;
    }
    // Names are a convenience: a missing code table only leaves them out.
    auto kmdmku = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::ReadOnly, nullptr);
    out(QStringLiteral(
        "材料编号\t材料名称\t本月收入数量\t本月收入金额\t本月材料差价\t累计收入数量\t累计收入金额\t累计材料差价"));
    const Table& t = *clyscj;
    for (int r = 0; r < t.rowCount(); ++r) {
        const QString code = t.trimmed(r, 0);
        const int m = kmdmku ? kmdmku->findFirst(0, code) : -1;
        QStringList cells{code, m >= 0 ? kmdmku->trimmed(m, 1) : QString()};
        for (int f = 1; f <= 6; ++f) cells << t.display(r, f).trimmed();
        out(cells.join(QLatin1Char('\t')));
    }
    return 0;
}

const Registration reg{"price-diff", kUsage, runPriceDiff};

} // namespace
} // namespace tess::app
