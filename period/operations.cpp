// SPDX-License-Identifier: GPL-3.0-or-later
// The month's batch runs of the pad "登帐处理": a year and a month, a status line, and the job
// run when the cursor leaves the month box. The screens stay open for further months and close
// only by Esc in either box.

#include "ops/operation.h"
#include "period/consumption.h"
#include "period/posting.h"
#include "period/summary.h"
#include "queries/export.h"
#include "store/catalogue.h"

extern "C" {
// Keeps these declarations in every program that links the logic (see CMakeLists.txt).
extern const char tess_operations_period;
const char tess_operations_period = 0;
}

namespace tess::period {
namespace {

using ops::Job;
using ops::Operation;
using ops::Outcome;

Operation monthRun(const char* id, const char* title, const char* objectName, const char* status, const char* escLine,
                   bool (*job)(const AppDir&, const Period&, Messages&)) {
    Operation o;
    o.id = QString::fromUtf8(id);
    o.title = QString::fromUtf8(title);
    o.objectName = QString::fromUtf8(objectName);
    o.status = QString::fromUtf8(status);
    o.escLine = QString::fromUtf8(escLine);
    o.queued = true;
    ops::Input period = ops::periodInput(QStringLiteral("输入"));
    period.left = [job](Job& j) {
        const auto p = j.period();
        return p && job(j.dir, *p, *j.messages) ? Outcome::ok() : Outcome::stopped();
    };
    o.inputs = {period};
    return o;
}

// "登帐处理": the month posted; a month posted again while later ones are posted asks whether
// to post them again too. `tessaline post` runs the months of a range instead (app/cmd_period.cpp).
const ops::Declaration posting{
    monthRun("period.posting", "登帐处理", "postingScreen", "请输入要登帐的年月", "按ESC 退出", postAsked)};

// "汇总处理": the month's team summary.
const ops::Declaration summary{[] {
    Operation o = monthRun("period.summary", "汇总处理", "summaryScreen", "输入汇总的年份、月份", "按 ESC　退出!!!",
                           summariseMonth);
    o.command = QStringLiteral("summarise");
    return o;
}()};

// "统计消耗报表": the month's consumption report into wzbb. Its screen (consumptionscreen.cpp)
// holds wzbb while it is open and computes into that one; `tessaline consumption` takes wzbb
// for the run, and with --xlsx writes the workbook the screen's "输出报表到EXCEL" writes.
const ops::Declaration consumption{[] {
    Operation o;
    o.id = QStringLiteral("period.report");
    o.title = QStringLiteral("统计消耗报表");
    o.objectName = QStringLiteral("consumptionScreen");
    o.ownScreen = true;
    o.command = QStringLiteral("consumption");
    o.statusPrinted = true;
    o.saved = {QStringLiteral("vdwmc")};
    ops::Input period = ops::periodInput();
    period.left = [](Job& j) {
        // No year test here (the screen's boxes have none): a year without files says so.
        const int m = Period::monthValue(j.monthText);
        if (m < 1 || m > 12) return Outcome::stopped();
        const std::optional<Period> p = Period{Period::yearValue(j.yearText), m};
        if (j.into) {
            // The screen's wzbb: it saves it itself.
            const auto month = readConsumptionMonth(j.dir, *p, *j.messages);
            if (!month) return Outcome::stopped();
            const ConsumptionReport r = computeConsumption(*month, *j.into, *j.messages);
            j.prepared = r;
            return r.outcome == ConsumptionOutcome::Done ? Outcome::ok() : Outcome::stopped();
        }
        const ConsumptionReport r = consumeMonth(j.dir, *p, *j.messages);
        j.prepared = r;
        if (r.outcome != ConsumptionOutcome::Done) return Outcome::stopped();
        j.messages->show(QStringLiteral("%1 种材料，%2 个施工队伍").arg(r.rows - r.marked).arg(r.teamColumns),
                         BoxKind::PlainOk);
        return Outcome::ok();
    };
    ops::Input xlsx;
    xlsx.key = xlsx.option = QStringLiteral("xlsx");
    xlsx.valueName = QStringLiteral("OUT.xlsx");
    xlsx.left = [](Job& j) {
        if (!j.given(QStringLiteral("xlsx"))) return Outcome::ok();
        QStringList failures;
        std::optional<Table> tables[3];
        const char16_t* names[] = {u"wzbb", u"kmdmku", u"sgdwku"};
        for (int k = 0; k < 3; ++k) {
            QString error;
            tables[k] = catalogue::read(j.dir, names[k], &error);
            if (!tables[k]) failures << error;
        }
        if (!failures.isEmpty()) {
            j.failure = failures.join(u'\n');
            return Outcome::stopped();
        }
        const auto& r = std::any_cast<const ConsumptionReport&>(j.prepared);
        // The title as the screen gives it: the year and month as typed.
        const QString title = consumptionTitle(j.yearText, j.monthText, j.vdwmc);
        const QString path = j.value(QStringLiteral("xlsx"));
        QString error;
        queries::ExportResult result;
        if (!writeConsumptionWorkbook(*tables[0], r.teamColumns, *tables[1], *tables[2], title, path, &error,
                                      &result)) {
            j.failure = error;
            return Outcome::stopped();
        }
        j.messages->show(QStringLiteral("%1 条记录，%2 个工作表：%3").arg(result.records).arg(result.sheets).arg(path),
                         BoxKind::PlainOk);
        j.messages->show(queries::exportDoneMessage(), BoxKind::PlainOk);
        return Outcome::ok();
    };
    o.inputs = {period, xlsx};
    return o;
}()};

} // namespace
} // namespace tess::period
