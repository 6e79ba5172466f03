// SPDX-License-Identifier: GPL-3.0-or-later
// The month's batch runs of the pad "登帐处理": a year and a month, a status line, and the job
// run when the cursor leaves the month box. The screens stay open for further months and close
// only by Esc in either box.

#include "ops/operation.h"
#include "period/posting.h"
#include "period/summary.h"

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

} // namespace
} // namespace tess::period
