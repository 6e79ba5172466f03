// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline post / summarise: month-end processing without the screens.

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "period/posting.h"

namespace tess::app {
namespace {

constexpr const char* kPostUsage = "[--app-dir DIR] post YEAR MONTH [--through YEAR2 MONTH2 | --through-last]";
constexpr const char* kSummariseUsage = "[--app-dir DIR] summarise YEAR MONTH";

int runPost(const Invocation& inv) {
    // --through takes two values: the year and the month that follow it.
    CommandArgs a(inv, kPostUsage);
    a.flag(QStringLiteral("through")).flag(QStringLiteral("through-last"));
    if (!a.parse()) return kUsageError;
    const bool through = a.isSet(QStringLiteral("through"));
    const bool throughLast = a.isSet(QStringLiteral("through-last"));
    if ((through && throughLast) || a.size() != (through ? 4 : 2)) return a.usage();
    const auto from = periodArgs(a[0], a[1]);
    if (!from) return kBadArguments;
    auto to = through ? periodArgs(a[2], a[3]) : from;
    if (!to) return kBadArguments;
    if (to->number() < from->number()) {
        err(QStringLiteral("结束年月早于开始年月"));
        return kBadArguments;
    }
    const AppDir dir = inv.appDir();
    // Months posted after the last one posted here keep figures made from the old ones.
    const auto posted = period::lastPostedAfter(dir, *to);
    if (throughLast && posted)
        to = posted;
    else if (posted)
        out(period::laterMonthsQuestion(*to, *posted) + QStringLiteral("（可用 --through-last 一并重新登帐）"));
    PrintedMessages messages;
    for (Period p = *from; p.number() <= to->number();
         p = p.month == 12 ? Period{p.year + 1, 1} : Period{p.year, p.month + 1}) {
        if (from != to) out(QStringLiteral("%1年%2月").arg(p.year).arg(p.month));
        if (!period::postMonth(dir, p, messages)) return 1;
    }
    return 0;
}

int runSummarise(const Invocation& inv) {
    CommandArgs args(inv, kSummariseUsage);
    if (!args.parse()) return kUsageError;
    if (args.size() != 2) return args.usage();
    const auto p = periodArgs(args[0], args[1]);
    if (!p) return kBadArguments;
    PrintedMessages messages;
    return period::summariseMonth(inv.appDir(), *p, messages) ? 0 : 1;
}

const Registration post{"post", kPostUsage, runPost};
const Registration summarise{"summarise", kSummariseUsage, runSummarise};

} // namespace
} // namespace tess::app
