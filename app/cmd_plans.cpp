// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline plan-analysis YEAR MONTH [--team N]: the plans up to the month against the
// cumulative receipts (or, with a team, that team's cumulative issues) into cljhclku, as the
// screens compute them, printed one material a line.

#include "app/args.h"
#include "app/cmdsupport.h"
#include "store/fields.h"
#include "app/commands.h"
#include "plans/analysis.h"
#include "store/catalogue.h"

namespace tess::app {
namespace {

// Computes planned against actual quantities per material, saves them in cljhclku and prints them
// as tab-separated lines. The save comes before the printing, so a listing appears only for a
// result that was stored.
constexpr const char* kUsage = "[--app-dir DIR] plan-analysis YEAR MONTH [--team N]";

int runPlanAnalysis(const Invocation& inv) {
    CommandArgs a(inv, kUsage);
    a.option(QStringLiteral("team"), QStringLiteral("N"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 2) return a.usage();
    const auto period = periodArgs(a[0], a[1]);
    if (!period) return kBadArguments;
    std::optional<int> team;
    if (a.isSet(QStringLiteral("team"))) {
        bool ok = false;
        const int n = a.value(QStringLiteral("team")).toInt(&ok);
        if (!ok || n < 0 || n > 99) {
            err(QStringLiteral("队伍编号须为 0 到 99 的整数"));
            return kBadArguments;
        }
        team = n;
    }
    const AppDir dir = inv.appDir();
    QString error;
    auto cljhku = openOrCreate(dir, u"cljhku", OpenMode::ReadOnly, &error);
    // Its rows are all replaced: never read.
    auto cljhclku = cljhku ? openToRefill(dir, u"cljhclku", &error) : std::nullopt;
    if (!cljhclku) {
        err(error);
        return 1;
    }
    PrintedMessages messages;
    if (plans::monthAnalysis(dir, *period, team, *cljhku, *cljhclku, messages) != plans::Outcome::Done) return 1;
    if (!cljhclku->save(&error)) {
        err(error);
        return 1;
    }
    auto kmdmku = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::ReadOnly, nullptr);
    out(QStringLiteral("材料编号\t材料名称\t累计设计量\t累计进货量\t差量"));
    const Table& t = *cljhclku;
    const int code = t.fieldIndex(fld::材料编号), planned = t.fieldIndex(fld::sjsl),
              received = t.fieldIndex(fld::ljsrsl);
    for (int r = 0; r < t.rowCount(); ++r) {
        const QString c = t.trimmed(r, code);
        const int m = kmdmku ? kmdmku->findFirst(0, c) : -1;
        const Decimal diff = t.number(r, planned) - t.number(r, received);
        out(QStringList{c, m >= 0 ? kmdmku->trimmed(m, 1) : QString(), t.display(r, planned).trimmed(),
                        t.display(r, received).trimmed(), QString::fromStdString(diff.toString())}
                .join(QLatin1Char('\t')));
    }
    return 0;
}

const Registration reg{"plan-analysis", kUsage, runPlanAnalysis};

} // namespace
} // namespace tess::app
