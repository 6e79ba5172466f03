// SPDX-License-Identifier: GPL-3.0-or-later
// The plan analyses "材料计划、进货量分析": the plans up to the month against the cumulative
// receipts (in total) or one team's cumulative issues, into cljhclku. Their screens are query
// grids of their own (plans/screens/planscreens.cpp) that hold cljhclku while open;
// `tessaline plan-analysis` opens the folder's for the run.

#include "ops/operation.h"
#include "plans/analysis.h"
#include "store/fields.h"

extern "C" {
// Keeps these declarations in every program that links the logic (see CMakeLists.txt).
extern const char tess_operations_plans;
const char tess_operations_plans = 0;
}

namespace tess::plans {
namespace {

using ops::Job;

const QString kTeam = QStringLiteral("team");

ops::Outcome analyse(Job& j, std::optional<int> team) {
    if (monthAnalysis(j.dir, j.typedPeriod(), team, j.read(QStringLiteral("cljhku")), j.work(), *j.messages) !=
        Outcome::Done)
        return ops::Outcome::stopped();
    return ops::saveWork(j);
}

QString name(const Job& j, int r) {
    const Table& names = j.read(QStringLiteral("kmdmku"));
    const int m = names.fieldCount() > 1 ? names.findFirst(0, j.work().trimmed(r, fld::材料编号)) : -1;
    return m >= 0 ? names.trimmed(m, 1) : QString();
}

ops::Operation analysis(const char* id, const char* objectName) {
    ops::Operation o;
    o.id = QString::fromUtf8(id);
    o.title = QStringLiteral("材料计划、进货量分析");
    o.objectName = QString::fromUtf8(objectName);
    o.ownScreen = true;
    o.produces = ops::Produces::Rows;
    o.printTable = QStringLiteral("cljhclku");
    o.printTableFile = true;
    o.reads = {QStringLiteral("cljhku")};
    o.lookups = {QStringLiteral("kmdmku")};
    o.command = QStringLiteral("plan-analysis");
    o.columns = {
        {QStringLiteral("材料编号"), [](const Job& j, int r) { return j.work().trimmed(r, fld::材料编号); }},
        {QStringLiteral("材料名称"), name},
        {QStringLiteral("累计设计量"),
         [](const Job& j, int r) { return j.work().display(r, j.work().fieldIndex(fld::sjsl)).trimmed(); }},
        {QStringLiteral("累计进货量"),
         [](const Job& j, int r) { return j.work().display(r, j.work().fieldIndex(fld::ljsrsl)).trimmed(); }},
        {QStringLiteral("差量"),
         [](const Job& j, int r) {
             return QString::fromStdString(
                 (j.work().number(r, fld::sjsl) - j.work().number(r, fld::ljsrsl)).toString());
         }},
    };
    return o;
}

const ops::Declaration totalRun{[] {
    ops::Operation o = analysis("plans.analysis.total", "planTotalAnalysisScreen");
    ops::Input period = ops::periodInput();
    period.left = [](Job& j) { return analyse(j, std::nullopt); };
    o.inputs = {period};
    return o;
}()};

const ops::Declaration teamRun{[] {
    ops::Operation o = analysis("plans.analysis.team", "planTeamAnalysisScreen");
    ops::Input team;
    team.key = team.option = kTeam;
    team.valueName = QStringLiteral("N");
    team.required = true;
    team.commandCheck = [](const QString& v) {
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok && n >= 0 && n <= 99 ? QString() : QStringLiteral("队伍编号须为 0 到 99 的整数");
    };
    // The team's issues are counted when the team box is left.
    team.left = [](Job& j) { return analyse(j, j.value(kTeam).toInt()); };
    o.inputs = {ops::periodInput(), team};
    return o;
}()};

} // namespace
} // namespace tess::plans
