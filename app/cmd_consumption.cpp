// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline consumption: the consumption report of a month into wzbb, as the screen leaves it,
// and optionally its workbook, the one the screen's "输出报表到EXCEL" writes.

#include "app/cmdsupport.h"
#include "app/args.h"
#include "app/commands.h"
#include "period/consumption.h"
#include "queries/export.h"
#include "shell/session.h"
#include "store/catalogue.h"

namespace tess::app {
namespace {

constexpr const char* kUsage = "[--app-dir DIR] consumption YEAR MONTH [--xlsx OUT.xlsx]";

int runConsumption(const Invocation& inv) {
    CommandArgs a(inv, kUsage);
    a.option(QStringLiteral("xlsx"), QStringLiteral("OUT.xlsx"));
    if (!a.parse()) return kUsageError;
    if (a.size() != 2) return a.usage();
    const auto p = periodArgs(a[0], a[1]);
    if (!p) return kBadArguments;
    // wzbb is written: the folder is held, as the GUI holds it, from here on (commands.h).
    const AppDir dir = inv.appDir();
    QString e;
    PrintedMessages messages(shell::Questions::Default, PrintedMessages::StatusLines::ToOutput);
    const period::ConsumptionReport report = period::consumeMonth(dir, *p, messages);
    if (report.outcome != period::ConsumptionOutcome::Done) return 1;
    out(QStringLiteral("%1 种材料，%2 个施工队伍").arg(report.rows - report.marked).arg(report.teamColumns));
    if (!a.isSet(QStringLiteral("xlsx"))) return 0;
    const QString xlsx = a.value(QStringLiteral("xlsx"));

    auto wzbb = readTable(dir, u"wzbb");
    auto codes = readTable(dir, u"kmdmku");
    auto teams = readTable(dir, u"sgdwku");
    if (!wzbb || !codes || !teams) return 1;
    shell::Session& s = shell::session();
    s.appDir = dir;
    s.restoreVars();
    // The title as the screen gives it: the year and month as typed.
    const QString title = period::consumptionTitle(a[0], a[1], s.vdwmc);
    queries::ExportResult result;
    if (!period::writeConsumptionWorkbook(*wzbb, report.teamColumns, *codes, *teams, title, xlsx, &e, &result)) {
        err(e);
        return 1;
    }
    out(QStringLiteral("%1 条记录，%2 个工作表：%3").arg(result.records).arg(result.sheets).arg(xlsx));
    out(queries::exportDoneMessage());
    return 0;
}

const Registration reg{"consumption", kUsage, runConsumption};

} // namespace
} // namespace tess::app
