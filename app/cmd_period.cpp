// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline post: months posted without the screen, a range of them at once. (summarise is
// declared with its screen in period/operations.cpp.)

#include "app/args.h"
#include "app/cmdsupport.h"
#include "app/commands.h"
#include "period/posting.h"

namespace tess::app {
namespace {

constexpr const char* kPostUsage = "[--app-dir DIR] post YEAR MONTH [--through YEAR2 MONTH2 | --through-last]";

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

const Registration post{"post", kPostUsage, runPost};

} // namespace
} // namespace tess::app
