// SPDX-License-Identifier: GPL-3.0-or-later
// The prints of the pad "打印报表": each builds its print table (in memory, scratch) from the
// boxes' steps and runs its layout; the screen previews or prints it, `tessaline print`
// writes it to PDF or a printer.

#include "ops/operation.h"
#include "queries/ledger.h"
#include "queries/printing.h"
#include "queries/printjobs.h"
#include "store/fields.h"
#include "store/files.h"

#include <set>

extern "C" {
// Keeps these declarations in every program that links the logic (see CMakeLists.txt).
extern const char tess_operations_queries;
const char tess_operations_queries = 0;
}

namespace tess::queries {
namespace {

namespace pr = printing;
using ops::Input;
using ops::Job;
using ops::Operation;
using ops::Outcome;
using Cursor = ops::Outcome::Cursor;

pr::Common common(const Job& j) { return {j.dir.root(), j.vdwmc}; }

Operation printOperation(const char* id, const char* title, const char* objectName, const char* printTable,
                         const char* form) {
    Operation o;
    o.id = QString::fromUtf8(id);
    o.title = QString::fromUtf8(title);
    o.objectName = QString::fromUtf8(objectName);
    o.produces = ops::Produces::Report;
    if (printTable) o.printTable = QString::fromUtf8(printTable);
    o.reads = {QStringLiteral("kmdmku")};
    o.command = QStringLiteral("print");
    o.form = QString::fromUtf8(form);
    o.writes = false;
    o.buttons = {QStringLiteral("预览"), QStringLiteral("打印 "), QStringLiteral("结束")};
    return o;
}

// The month's ledger files must be there; the cursor goes back to the year when they are not.
Outcome checkLedger(Job& j) {
    return pr::checkLedgerFiles(j.dir, j.typedPeriod(), *j.messages) == pr::Outcome::Stopped
               ? Outcome::stopped(Cursor::Year)
               : Outcome::ok();
}

ops::ReportPtr ledger(Job& j, int yh, QString* warning, QString* error) {
    return pr::ledgerReport(common(j), j.table, j.read(QStringLiteral("kmdmku")), j.builtPeriod(), yh, warning, error);
}

// "打印明细帐", bar "按科目打印": one material's detail ledger from a start page.
const ops::Declaration ledgerChosen{[] {
    Operation o =
        printOperation("queries.printLedger.chosen", "打印明细帐", "materialLedgerPrint", "dymxzku", "ledger");
    o.buttons = {QStringLiteral("预 览"), QStringLiteral("打 印 "), QStringLiteral("结 束")};
    Input period = ops::periodInput(QStringLiteral("输入"));
    period.left = checkLedger;
    Input code;
    code.key = QStringLiteral("code");
    code.label = QStringLiteral("材料编号");
    code.labelName = QStringLiteral("codeLabel");
    code.boxName = QStringLiteral("codeBox");
    code.maxLength = 7;
    code.width = 98;
    code.option = QStringLiteral("code");
    code.valueName = QStringLiteral("CODE");
    code.required = true;
    code.left = [](Job& j) {
        if (pr::buildMaterialLedger(j.dir, j.typedPeriod(), j.value(QStringLiteral("code")), j.table, *j.messages) !=
            pr::Outcome::Built)
            return Outcome::stopped();
        j.noteBuilt();
        return Outcome::ok();
    };
    Input start;
    start.key = QStringLiteral("start");
    start.label = QStringLiteral("起始页号");
    start.labelName = QStringLiteral("startPageLabel");
    start.boxName = QStringLiteral("startPageBox");
    start.maxLength = 4;
    start.width = 60;
    start.pattern = QStringLiteral("\\d{0,4}");
    start.initial = QStringLiteral("1");
    start.row = 1;
    start.option = QStringLiteral("start");
    start.valueName = QStringLiteral("PAGE");
    start.commandCheck = [](const QString& v) {
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok && n >= 1 && n <= 9999 ? QString() : QStringLiteral("起始页号须为 1 到 9999");
    };
    start.left = [](Job& j) {
        const int page = int(textValue(j.value(QStringLiteral("start"))).rescaled(0).value_or(Decimal()).units());
        j.notes.insert(QStringLiteral("yh"), QString::number(std::max(0, page - 1)));
        return Outcome::ok();
    };
    o.inputs = {period, code, start};
    o.report = [](Job& j, QString* warning, QString* error) {
        return ledger(j, j.note(QStringLiteral("yh")).toInt(), warning, error);
    };
    return o;
}()};

// "打印明细帐", bar "全部打印": every material's detail ledger.
const ops::Declaration ledgerAll{[] {
    Operation o = printOperation("queries.printLedger.all", "打印明细帐", "wholeLedgerPrint", "dymxzku", "ledger");
    o.buttons = {QStringLiteral("预 览"), QStringLiteral("打  印 "), QStringLiteral("结 束")};
    o.status = QStringLiteral("输入打印的年份、月份");
    o.statusFirst = true;
    o.statusAlso = false;
    o.statusWidth = 360;
    Input period = ops::periodInput();
    period.entered = [](Job& j) {
        j.messages->status(QStringLiteral("输入要打印的年份、月份..."));
        return Outcome::ok();
    };
    period.left = [](Job& j) {
        if (!checkLedger(j).done) return Outcome::stopped(Cursor::Year);
        if (pr::buildWholeLedger(j.dir, j.typedPeriod(), j.table, *j.messages) != pr::Outcome::Built)
            return Outcome::stopped();
        j.noteBuilt();
        return Outcome::ok(Cursor::Buttons);
    };
    o.inputs = {period};
    o.tolerated = {QStringLiteral("start")};
    // The whole ledger always starts at page 1.
    o.report = [](Job& j, QString* warning, QString* error) { return ledger(j, 0, warning, error); };
    return o;
}()};

// "打印物资材料汇总台帐": the month's code tree with the title BT1.
const ops::Declaration summary{[] {
    Operation o = printOperation("queries.printSummary", "打印物资材料汇总台帐", "summaryPrint", "yeku", "summary");
    Input period = ops::periodInput(QStringLiteral("输入"));
    period.left = [](Job& j) {
        if (pr::buildSummaryLedger(j.dir, j.typedPeriod(), j.table, *j.messages) != pr::Outcome::Built)
            return Outcome::stopped();
        j.noteBuilt();
        return Outcome::ok();
    };
    o.inputs = {period};
    o.buttons = {QStringLiteral("预览"), QStringLiteral("打印 "), QStringLiteral("结束")};
    o.report = [](Job& j, QString* warning, QString* error) {
        return pr::summaryReport(common(j), j.table, j.read(QStringLiteral("kmdmku")),
                                 pr::summaryTitle(j.builtPeriod()), warning, error);
    };
    return o;
}()};

// The team numbers of the month's summary file: the command prints every team when none is named.
std::optional<QStringList> summarisedTeams(const Job& j, QString* error) {
    const auto p = j.period();
    const QString path = p ? findFile(j.dir.data(), p->summaryFile()) : QString();
    if (path.isEmpty()) return QStringList{QString()}; // the build says the month was not summarised
    auto file = Table::open(path, OpenMode::ReadOnly, error);
    if (!file) return std::nullopt;
    std::set<std::int64_t> numbers;
    const int tf = file->fieldIndex(fld::队伍编号);
    for (int r = 0; r < file->rowCount(); ++r)
        if (!file->isDeleted(r)) numbers.insert(file->number(r, tf).rescaled(0).value_or(Decimal()).units());
    QStringList teams;
    for (std::int64_t n : numbers) teams << QString::number(n);
    return teams;
}

// "队伍领用材料报表": one team's usage of the month with the title BT1.
const ops::Declaration teamUsage{[] {
    Operation o = printOperation("queries.printTeamUsage", "队伍领用材料报表", "teamUsagePrint", "hzku", "team");
    Input team;
    team.key = QStringLiteral("team");
    team.label = QStringLiteral("队伍编号");
    team.labelName = QStringLiteral("teamLabel");
    team.boxName = QStringLiteral("teamBox");
    team.maxLength = 2;
    team.width = 60;
    team.option = QStringLiteral("team");
    team.valueName = QStringLiteral("N");
    team.eachWhenAbsent = summarisedTeams;
    // The team box wants a month first.
    team.entered = [](Job& j) {
        const int m = Period::monthValue(j.monthText);
        return m < 1 || m > 12 ? Outcome::ok(Cursor::Month) : Outcome::ok();
    };
    team.left = [](Job& j) {
        const QString teamText = j.value(QStringLiteral("team"));
        QString name;
        const pr::Outcome built = pr::buildTeamUsage(j.dir, j.typedPeriod(), teamText, j.table, &name, *j.messages);
        // The heading and the team of the last build: the name is looked up whatever the outcome.
        j.notes.insert(QStringLiteral("teamName"), name);
        j.notes.insert(QStringLiteral("teamText"), teamText);
        if (built == pr::Outcome::Stopped) return Outcome::stopped(Cursor::Year);
        if (built != pr::Outcome::Built) return Outcome::stopped();
        j.noteBuilt();
        return Outcome::ok();
    };
    o.inputs = {ops::periodInput(), team};
    o.report = [](Job& j, QString* warning, QString* error) -> ops::ReportPtr {
        // Over every team of the month, a team without lines has no pages; a team asked for by
        // number gets its layout run, empty or not.
        if (j.overEach && j.table.rowCount() == 0) return nullptr;
        return pr::teamUsageReport(common(j), j.table, j.read(QStringLiteral("kmdmku")),
                                   pr::teamUsageTitle(j.builtPeriod(), j.note(QStringLiteral("teamName"))),
                                   j.note(QStringLiteral("teamText")), warning, error);
    };
    return o;
}()};

// "打印材料编号" and "打印队伍编号": the code table in a read-only grid, printed whole.
Operation codeList(bool materials) {
    Operation o = printOperation(
        materials ? "queries.printMaterials" : "queries.printTeams", materials ? "打印材料编号" : "打印队伍编号",
        materials ? "materialCodesPrint" : "teamCodesPrint", nullptr, materials ? "codes" : "teams");
    o.reads.clear();
    o.buttons = {QStringLiteral("预览"), QStringLiteral("打印"), QStringLiteral("结束")};
    Operation::View v;
    v.table = materials ? QStringLiteral("kmdmku") : QStringLiteral("sgdwku");
    v.title = materials ? QStringLiteral("材料编号信息") : QStringLiteral("队伍编号信息");
    if (materials) {
        v.columns = {QStringLiteral("材料编号"), QStringLiteral("材料名称"), QStringLiteral("规格"),
                     QStringLiteral("单位")};
        v.widths = {90, 220, 170, 70};
        v.minWidth = 620;
    } else {
        v.columns = {QStringLiteral("队伍编号"), QStringLiteral("队伍名称")};
        v.widths = {90, 320};
        v.minWidth = 480;
    }
    v.minHeight = 380;
    o.view = v;
    if (materials)
        o.report = [](Job& j, QString* warning, QString* error) {
            return pr::materialCodesReport(common(j), j.table, warning, error);
        };
    else
        o.report = [](Job& j, QString* warning, QString* error) {
            return pr::teamCodesReport(common(j), j.table, warning, error);
        };
    return o;
}

const ops::Declaration materialCodes{codeList(true)};
const ops::Declaration teamCodes{codeList(false)};

} // namespace
} // namespace tess::queries
