// SPDX-License-Identifier: GPL-3.0-or-later
// The prints of the pad "打印报表": each builds its print table (in memory, scratch) from the
// boxes' steps and runs its layout; the screen previews or prints it, `tessaline print`
// writes it to PDF or a printer.

#include "ops/operation.h"
#include "queries/balance.h"
#include "queries/codelists.h"
#include "queries/condition.h"
#include "queries/layouts.h"
#include "queries/ledger.h"
#include "queries/printing.h"
#include "queries/printjobs.h"
#include "queries/printlayouts.h"
#include "queries/storequery.h"
#include "queries/teamusage.h"
#include "queries/usagecharts.h"
#include "store/fields.h"
#include "store/files.h"

#include <set>

extern "C" {
// Keeps these declarations in every program that links the logic (see CMakeLists.txt).
extern const char tess_operations_queries;
// Declares the prints, workbook exports and charts of the query part as operations, each a
// description filled with small functions. A factory sets what a group shares, and the declaration
// adds the inputs and the steps that run when an input is left. Those steps load or build tables,
// choose rows or prepare figures, and leave their results in the Job, where the report, the layout
// binding or the picture picks them up. The order of inputs therefore matters: a step may rely on
// the table, rows or notes an earlier one stored. bindExport() joins an export to its declared
// layout through the layout number kept in the operation.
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

// The forms of `tessaline print` stand in its usage in this order, the built-in layouts in the list
// of them in the other.
enum UsageOrder { SlipUsage, CodesUsage, LedgerUsage, SummaryUsage, TeamUsage };
// The values are used as sort positions, so inserting a name in the middle moves the entries after
// it. The two code lists share one usage place but have separate places here.
enum LayoutOrder { LedgerLayout, SummaryLayout, TeamLayout, CodesLayout, TeamsLayout };

// Sets the defaults of a print; the declarations then override what differs, such as the buttons
// or the tables read. `printTable` may be null, which leaves the name empty, as the code lists
// need.
Operation printOperation(const char* id, const char* title, const char* objectName, const char* printTable,
                         const char* form, int usageOrder, int layoutOrder, report::Layout (*layout)()) {
    Operation o;
    o.usageOrder = usageOrder;
    o.layoutOrder = layoutOrder;
    o.printLayout = layout;
    o.id = QString::fromUtf8(id);
    o.title = QString::fromUtf8(title);
    o.objectName = QString::fromUtf8(objectName);
    o.produces = ops::Produces::Report;
    if (printTable) o.printTable = QString::fromUtf8(printTable);
    // The ledger, summary and team reports look materials up in kmdmku. codeList() clears this
    // entry because its reports use only the job's own table.
    o.reads = {QStringLiteral("kmdmku")};
    o.command = QStringLiteral("print");
    o.form = QString::fromUtf8(form);
    o.writes = false;
    o.buttons = {QStringLiteral("预览"), QStringLiteral("打印 "), QStringLiteral("结束")};
    return o;
}

// The month's ledger files must be there; the cursor goes back to the year when they are not.
Outcome checkLedger(Job& j) {
    // Only the Stopped outcome holds the user at the year; every other result lets the step pass.
    return pr::checkLedgerFiles(j.dir, j.typedPeriod(), *j.messages) == pr::Outcome::Stopped
               ? Outcome::stopped(Cursor::Year)
               : Outcome::ok();
}

// `yh` is the number of pages before the first one: 0 starts at page 1. The period passed is the
// built one, not the typed one, so the heading belongs to the lines in j.table.
ops::ReportPtr ledger(Job& j, int yh, QString* warning, QString* error) {
    return pr::ledgerReport(common(j), j.table, j.read(QStringLiteral("kmdmku")), j.builtPeriod(), yh, warning, error);
}

// "打印明细帐", bar "按科目打印": one material's detail ledger from a start page.
const ops::Declaration ledgerChosen{[] {
    Operation o = printOperation("queries.printLedger.chosen", "打印明细帐", "materialLedgerPrint", "dymxzku", "ledger",
                                 LedgerUsage, LedgerLayout, pr::ledgerLayout);
    o.buttons = {QStringLiteral("预 览"), QStringLiteral("打 印 "), QStringLiteral("结 束")};
    Input period = ops::periodInput(QStringLiteral("输入"));
    // The files are checked as soon as the period is left, before a material code is asked for.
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
    // Fills j.table with the lines of the one material. noteBuilt() is reached only after a
    // successful build, so a failed one is not recorded as built.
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
    // The box accepts up to four digits, including none at all and 0. The command is stricter
    // through commandCheck, so the step below has to cope with the looser input.
    start.pattern = QStringLiteral("\\d{0,4}");
    start.initial = QStringLiteral("1");
    start.row = 1;
    start.option = QStringLiteral("start");
    start.valueName = QStringLiteral("PAGE");
    // An empty string means the value is accepted. Text that is no number fails through `ok`, and
    // 0 or 10000 through the range.
    start.commandCheck = [](const QString& v) {
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok && n >= 1 && n <= 9999 ? QString() : QStringLiteral("起始页号须为 1 到 9999");
    };
    start.left = [](Job& j) {
        // Turns the start page into the number of pages before it: "5" stores 4 and "1" stores 0.
        // An empty box has the value 0, and the lower limit keeps the result at 0 instead of -1.
        const int page = int(textValue(j.value(QStringLiteral("start"))).rescaled(0).value_or(Decimal()).units());
        j.notes.insert(QStringLiteral("yh"), QString::number(std::max(0, page - 1)));
        return Outcome::ok();
    };
    // The period comes first because the code's step builds with it, and the start page last
    // because it only adds a note for the report.
    o.inputs = {period, code, start};
    o.report = [](Job& j, QString* warning, QString* error) {
        return ledger(j, j.note(QStringLiteral("yh")).toInt(), warning, error);
    };
    return o;
}()};

// "打印明细帐", bar "全部打印": every material's detail ledger.
const ops::Declaration ledgerAll{[] {
    Operation o = printOperation("queries.printLedger.all", "打印明细帐", "wholeLedgerPrint", "dymxzku", "ledger",
                                 LedgerUsage, LedgerLayout, pr::ledgerLayout);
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
    // The files are checked before the build, and a failure returns to the year. There is no
    // further input, so success moves straight to the buttons.
    period.left = [](Job& j) {
        if (!checkLedger(j).done) return Outcome::stopped(Cursor::Year);
        if (pr::buildWholeLedger(j.dir, j.typedPeriod(), j.table, *j.messages) != pr::Outcome::Built)
            return Outcome::stopped();
        j.noteBuilt();
        return Outcome::ok(Cursor::Buttons);
    };
    o.inputs = {period};
    // Both ledger operations use the form "ledger", but only the one for a chosen material has an
    // input with this key.
    o.tolerated = {QStringLiteral("start")};
    // The whole ledger always starts at page 1.
    o.report = [](Job& j, QString* warning, QString* error) { return ledger(j, 0, warning, error); };
    // The command makes the lines a few materials at a time while the pages are drawn.
    o.streamedReport = [](Job& j, QString* warning, QString* error) -> std::unique_ptr<report::StreamedReport> {
        // This path does not use the table built by the period's step, so it checks the files
        // itself. A null result means there is nothing to draw.
        if (!checkLedger(j).done) return nullptr;
        std::shared_ptr<report::RowSource> lines = pr::wholeLedgerLines(j.dir, j.typedPeriod(), *j.messages);
        if (!lines) return nullptr;
        // The report receives only a reference to the rows. The shared pointer kept in the job
        // holds them after this function returns; without it the reference would dangle.
        j.prepared = lines; // the report reads it while the pages are drawn
        // Takes the typed period, because noteBuilt() is not called on this path.
        return pr::wholeLedgerReport(common(j), j.table, *lines, j.read(QStringLiteral("kmdmku")), j.typedPeriod(),
                                     warning, error);
    };
    return o;
}()};

// "打印物资材料汇总台帐": the month's code tree with the title BT1.
const ops::Declaration summary{[] {
    Operation o = printOperation("queries.printSummary", "打印物资材料汇总台帐", "summaryPrint", "yeku", "summary",
                                 SummaryUsage, SummaryLayout, pr::summaryLayout);
    Input period = ops::periodInput(QStringLiteral("输入"));
    // Builds the month's tree into j.table when the period is left. Anything but Built stops here,
    // so the report does not run over a half-made table.
    period.left = [](Job& j) {
        if (pr::buildSummaryLedger(j.dir, j.typedPeriod(), j.table, *j.messages) != pr::Outcome::Built)
            return Outcome::stopped();
        j.noteBuilt();
        return Outcome::ok();
    };
    o.inputs = {period};
    o.buttons = {QStringLiteral("预览"), QStringLiteral("打印 "), QStringLiteral("结束")};
    o.report = [](Job& j, QString* warning, QString* error) {
        // The title is made from the built period, so it names the month the lines came from even
        // if the boxes have been changed since.
        return pr::summaryReport(common(j), j.table, j.read(QStringLiteral("kmdmku")),
                                 pr::summaryTitle(j.builtPeriod()), warning, error);
    };
    return o;
}()};

// The team numbers of the month's summary file: the command prints every team when none is named.
std::optional<QStringList> summarisedTeams(const Job& j, QString* error) {
    const auto p = j.period();
    const QString path = p ? findFile(j.dir.data(), p->summaryFile()) : QString();
    // The list holds one empty team instead of being empty, so that one build still runs and can
    // give its message.
    if (path.isEmpty()) return QStringList{QString()}; // the build says the month was not summarised
    auto file = Table::open(path, OpenMode::ReadOnly, error);
    // A file that exists but cannot be opened is an error, unlike a missing one: nullopt, with the
    // text set by open().
    if (!file) return std::nullopt;
    // The set drops repeats and sorts by number: rows with 12, 3, 12 give 3, 12. Sorted as text,
    // "12" would come before "3".
    std::set<std::int64_t> numbers;
    const int tf = file->fieldIndex(fld::队伍编号);
    // Deleted rows do not count, so a team with only deleted lines is not printed. The number is
    // brought to scale 0 before its units are read, which makes the units whole team numbers.
    for (int r = 0; r < file->rowCount(); ++r)
        if (!file->isDeleted(r)) numbers.insert(file->number(r, tf).rescaled(0).value_or(Decimal()).units());
    QStringList teams;
    for (std::int64_t n : numbers) teams << QString::number(n);
    return teams;
}

// "队伍领用材料报表": one team's usage of the month with the title BT1.
const ops::Declaration teamUsage{[] {
    Operation o = printOperation("queries.printTeamUsage", "队伍领用材料报表", "teamUsagePrint", "hzku", "team",
                                 TeamUsage, TeamLayout, pr::teamUsageLayout);
    Input team;
    team.key = QStringLiteral("team");
    team.label = QStringLiteral("队伍编号");
    team.labelName = QStringLiteral("teamLabel");
    team.boxName = QStringLiteral("teamBox");
    team.maxLength = 2;
    team.width = 60;
    team.option = QStringLiteral("team");
    team.valueName = QStringLiteral("N");
    // Supplies the list of teams to run through when the command names none.
    team.eachWhenAbsent = summarisedTeams;
    // The team box wants a month first.
    team.entered = [](Job& j) {
        // Sends the cursor back to the month but does not count as a failure, since nothing has
        // been built yet. A month of 0 or 13 is caught the same way as an empty box.
        const int m = Period::monthValue(j.monthText);
        return m < 1 || m > 12 ? Outcome::ok(Cursor::Month) : Outcome::ok();
    };
    team.left = [](Job& j) {
        const QString teamText = j.value(QStringLiteral("team"));
        QString name;
        // Fills j.table and the team's name. Both notes are stored before the outcome is looked
        // at, so they match this attempt even when it fails.
        const pr::Outcome built = pr::buildTeamUsage(j.dir, j.typedPeriod(), teamText, j.table, &name, *j.messages);
        // The heading and the team of the last build: the name is looked up whatever the outcome.
        j.notes.insert(QStringLiteral("teamName"), name);
        j.notes.insert(QStringLiteral("teamText"), teamText);
        // Stopped returns to the year; the other failures stop without moving the cursor to a
        // named box.
        if (built == pr::Outcome::Stopped) return Outcome::stopped(Cursor::Year);
        if (built != pr::Outcome::Built) return Outcome::stopped();
        j.noteBuilt();
        return Outcome::ok();
    };
    // The period has no build step of its own here. The build needs month and team together, so it
    // waits until the team is left.
    o.inputs = {ops::periodInput(), team};
    o.report = [](Job& j, QString* warning, QString* error) -> ops::ReportPtr {
        // Over every team of the month, a team without lines has no pages; a team asked for by
        // number gets its layout run, empty or not.
        if (j.overEach && j.table.rowCount() == 0) return nullptr;
        // The name and number come from the notes and not from the box, so the heading stays with
        // the lines last built.
        return pr::teamUsageReport(common(j), j.table, j.read(QStringLiteral("kmdmku")),
                                   pr::teamUsageTitle(j.builtPeriod(), j.note(QStringLiteral("teamName"))),
                                   j.note(QStringLiteral("teamText")), warning, error);
    };
    return o;
}()};

// "打印材料编号" and "打印队伍编号": the code table in a read-only grid, printed whole.
Operation codeList(bool materials) {
    // One function for both lists, since they differ only in texts, table and report. No print
    // table is named: the rows come straight from the table given in the view.
    Operation o = printOperation(
        materials ? "queries.printMaterials" : "queries.printTeams", materials ? "打印材料编号" : "打印队伍编号",
        materials ? "materialCodesPrint" : "teamCodesPrint", nullptr, materials ? "codes" : "teams", CodesUsage,
        materials ? CodesLayout : TeamsLayout, materials ? pr::materialCodesLayout : pr::teamCodesLayout);
    o.reads.clear();
    o.buttons = {QStringLiteral("预览"), QStringLiteral("打印"), QStringLiteral("结束")};
    Operation::View v;
    v.table = materials ? QStringLiteral("kmdmku") : QStringLiteral("sgdwku");
    v.title = materials ? QStringLiteral("材料编号信息") : QStringLiteral("队伍编号信息");
    if (materials) {
        // Captions and widths are matched by position, so both lists need the same length: four
        // for the materials, two for the teams.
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

// Each declaration gets its own Operation, so the two lists share no state.
const ops::Declaration materialCodes{codeList(true)};
const ops::Declaration teamCodes{codeList(false)};

} // namespace
} // namespace tess::queries

// The exports "导出到EXCEL" of the query screens: each loads its table as the screen does and
// writes the rows in its layout. The screens are grids of their own that run these steps and
// export the rows they show; `tessaline export FORM …` exports every row (or those --where holds).
namespace tess::queries {
namespace {

// Common part of the exports. The layout is stored as a plain int and turned back into a Layout in
// bindExport(). `table` may be null; the code lists then name their table through `source`.
Operation exportOperation(const char* id, const char* form, Layout layout, const char* table, QStringList reads) {
    Operation o;
    o.id = QString::fromUtf8(id);
    o.produces = ops::Produces::Workbook;
    o.ownScreen = true;
    o.command = QStringLiteral("export");
    o.form = QString::fromUtf8(form);
    o.writes = false;
    o.layout = int(layout);
    if (table) o.printTable = QString::fromUtf8(table);
    o.reads = std::move(reads);
    return o;
}

// Must stand above the declarations that copy it. Objects at namespace level in one file are
// created from top to bottom, so a declaration placed earlier would copy a list that does not
// exist yet.
const QStringList kCodesAndTeams{QStringLiteral("kmdmku"), QStringLiteral("sgdwku")};

// Has no step of its own, so it can stand between the loading step and the filters.
// codeListExport() adds one because it has no earlier input to do the work.
Input workbookInput() {
    Input out;
    out.key = QStringLiteral("out");
    out.valueName = QStringLiteral("OUT.xlsx");
    return out;
}

// Row numbers in stored order without the deleted ones: if row 1 of four is deleted, the result is
// 0, 2, 3.
std::vector<int> liveRows(const Table& t) {
    std::vector<int> rows;
    for (int r = 0; r < t.rowCount(); ++r)
        if (!t.isDeleted(r)) rows.push_back(r);
    return rows;
}

// --where CONDITION: of the rows, those the condition holds for; a condition that is not valid
// stops the export with its message.
Input whereInput() {
    // Narrows j.rows, so it must come after the input whose step fills them. Placed earlier, it
    // would filter an empty list and the loading step would then bring every row back.
    Input where;
    where.key = where.option = QStringLiteral("where");
    where.valueName = QStringLiteral("CONDITION");
    where.left = [](Job& j) {
        // Without the option all rows chosen so far are kept.
        if (!j.given(QStringLiteral("where"))) return Outcome::ok();
        const QString typed = j.value(QStringLiteral("where"));
        // The condition is parsed against the loaded table, because the fields it names are those
        // of that table.
        auto c = Condition::parse(typed, j.work());
        if (!c) {
            j.messages->show(conditionErrorMessage(typed), BoxKind::PlainOk);
            return Outcome::stopped();
        }
        // Removes only row numbers; the table is untouched and the remaining rows keep their
        // order.
        std::erase_if(j.rows, [&](int r) { return !c->holds(j.work(), r); });
        return Outcome::ok();
    };
    return where;
}

// "材料消耗(库存）明细表": the month's balance as the code tree.
const ops::Declaration balanceExport{[] {
    Operation o = exportOperation("queries.balance", "balance", Layout::Balance, "yeku", {QStringLiteral("kmdmku")});
    Input period = ops::periodInput();
    period.left = [](Job& j) {
        // The period is tested before it is used, so loadBalanceMonth() runs only with a valid
        // one.
        const auto p = j.period();
        if (!p || loadBalanceMonth(j.dir, *p, j.work(), *j.messages) != LoadOutcome::Loaded) return Outcome::stopped();
        j.rows = allRows(j.work());
        return Outcome::ok();
    };
    o.inputs = {period, workbookInput()};
    return o;
}()};

// "明细帐查询": the year's detailed ledger.
const ops::Declaration ledgerExport{[] {
    Operation o = exportOperation("queries.ledger", "ledger", Layout::Ledger, "wzmxzku", kCodesAndTeams);
    Input year;
    year.key = QStringLiteral("year");
    year.valueName = QStringLiteral("YEAR");
    year.left = [](Job& j) {
        // Only the year counts for this file, so the month is passed as empty text. A failed load
        // returns to the year.
        if (!loadLedgerYear(j.dir, Period::typed(j.value(QStringLiteral("year")), QString()), j.work(), *j.messages))
            return Outcome::stopped(Cursor::Year);
        j.rows = allRows(j.work());
        return Outcome::ok();
    };
    // The year's step fills the rows before the condition, last in the list, filters them.
    o.inputs = {year, workbookInput(), whereInput()};
    return o;
}()};

// "材料库查询": the month's slip lines.
const ops::Declaration storeExport{[] {
    Operation o = exportOperation("queries.store", "store", Layout::Store, "wzku", kCodesAndTeams);
    Input period = ops::periodInput();
    period.left = [](Job& j) {
        if (!loadStoreMonth(j.dir, j.typedPeriod(), j.work(), *j.messages)) return Outcome::stopped(Cursor::Year);
        // Deleted slip lines are dropped at this point because the store layout itself is declared
        // with skipDeleted off.
        j.rows = liveRows(j.work());
        return Outcome::ok();
    };
    o.inputs = {period, workbookInput(), whereInput()};
    return o;
}()};

// "队伍领用料查询": the month's team usage in code and team order, of one team and code prefix
// when given.
const ops::Declaration teamUsageExport{[] {
    Operation o = exportOperation("queries.teamUsage", "team", Layout::TeamUsage, "hzku", kCodesAndTeams);
    Input period = ops::periodInput();
    period.left = [](Job& j) {
        if (!loadTeamUsageMonth(j.dir, j.typedPeriod(), j.work(), *j.messages)) return Outcome::stopped();
        // The rows are put in order before the filter runs. The filter only removes entries, so
        // the order survives it.
        j.rows = teamUsageOrder(j.work());
        return Outcome::ok();
    };
    // Has no step: its value is read together with the code prefix in the step of the next input.
    Input team;
    team.key = team.option = QStringLiteral("team");
    team.valueName = QStringLiteral("N");
    Input code;
    code.key = code.option = QStringLiteral("code");
    code.valueName = QStringLiteral("PREFIX");
    // One filter covers team and prefix, so it hangs on the last input, when both values are
    // known. It also runs when neither was given.
    code.left = [](Job& j) {
        const RowPredicate keep =
            teamUsageFilter(j.work(), j.value(QStringLiteral("team")), j.value(QStringLiteral("code")));
        std::erase_if(j.rows, [&](int r) { return !keep(j.work(), r); });
        return Outcome::ok();
    };
    o.inputs = {period, workbookInput(), team, code};
    return o;
}()};

// "材料编号查询", "施工单位信息查询", "供应商编码信息": the code table whole.
Operation codeListExport(const char* id, const char* form, Layout layout, const char* table, bool codeOrder) {
    // Takes no print table and no related tables, as these layouts declare no relations. The table
    // to export is named as the source.
    Operation o = exportOperation(id, form, layout, nullptr, {});
    o.source = QString::fromUtf8(table);
    Input out = workbookInput();
    // The output file is the only input here, so its step chooses the rows. Materials are taken in
    // the order materialOrder() gives; teams and suppliers in stored order without deleted rows.
    out.left = [codeOrder](Job& j) {
        j.rows = codeOrder ? codes::materialOrder(j.work()) : liveRows(j.work());
        return Outcome::ok();
    };
    o.inputs = {out};
    return o;
}

// Only the materials ask for code order.
const ops::Declaration materialsExport{
    codeListExport("queries.materials", "codes", Layout::MaterialCodes, "kmdmku", true)};
const ops::Declaration teamsExport{codeListExport("queries.teams", "teams", Layout::Teams, "sgdwku", false)};
const ops::Declaration suppliersExport{
    codeListExport("queries.suppliers", "suppliers", Layout::Suppliers, "hysbmku", false)};

} // namespace

std::optional<ExportLayout> bindExport(const QString& id, const Table& main,
                                       const std::map<QString, const Table*>& related, QString* error) {
    const Operation* op = ops::find(id);
    // An id that names a print or a chart is refused like an unknown one, because only the
    // workbook exports carry a layout number set by exportOperation().
    if (!op || op->produces != ops::Produces::Workbook) {
        if (error) *error = QStringLiteral("没有名为 %1 的导出").arg(id);
        return std::nullopt;
    }
    return bindLayout(Layout(op->layout), main, related, error);
}

// Works on a job whose steps have already loaded its tables. The layout keeps pointers into those
// tables, so the job must outlive it.
std::optional<ExportLayout> bindExport(const ops::Operation& op, const ops::Job& job, QString* error) {
    std::map<QString, const Table*> related;
    // Empty entries are passed over. If the layout needs such a table, bindLayout() reports it as
    // missing; otherwise its absence does no harm.
    for (const auto& [name, table] : job.tables)
        if (table) related[name] = table.get();
    return bindLayout(Layout(op.layout), job.work(), related, error);
}

namespace {

// The consumption charts, as pictures: the chart window and `tessaline chart` draw the figures
// of one step.
const char* const kChartForms[] = {"team-usage", "class", "team", "receipts"};

// `check` returns an empty string for a valid value and the message otherwise. The output file
// passes no check at all.
Input chartInput(const QString& key, const QString& valueName, std::function<QString(const QString&)> check) {
    Input in;
    in.key = key;
    in.valueName = valueName;
    in.commandCheck = std::move(check);
    return in;
}

Outcome prepareChart(Job& j, ChartKind kind) {
    ChartRequest r;
    r.kind = kind;
    // The month "1" is only a filler that makes a full period, so the result depends on the year
    // alone. A year that is not valid becomes 0.
    const auto year = Period::fromBoxes(j.value(QStringLiteral("year")), QStringLiteral("1"));
    r.year = year ? year->year : 0;
    r.month = Period::monthValue(j.value(QStringLiteral("month")));
    // toInt() gives 0 for empty text or text that is no number, so 0 stands for no team.
    r.team = j.value(QStringLiteral("team")).trimmed().toInt();
    r.prefix = j.value(QStringLiteral("class"));
    ChartFigures f = chartFigures(j.dir, r);
    // Must be worked out before the figures are moved into the job on the way out, since `f` may
    // not be read after that.
    const bool drawn = f.missing.isEmpty();
    // The message is shown only for the command. Otherwise the reason stays in `missing` of the
    // stored figures, which are kept even when nothing can be drawn.
    if (!drawn && j.fromCommandLine && j.messages) j.messages->show(f.missing, BoxKind::PlainOk, QString());
    j.prepared = std::move(f);
    return drawn ? Outcome::ok() : Outcome::stopped();
}

// Builds the operation of one chart kind. The kind decides the extra inputs: a month for
// TeamIssues, a team for TeamMonthly, and neither for the other two. Year, class and output file
// belong to all of them.
Operation chartOperation(ChartKind kind) {
    Operation o;
    o.id = chartOperationId(kind);
    o.title = chartNames().value(int(kind));
    o.command = QStringLiteral("chart");
    // The kind's number is the index into the list of forms, so the order of that list must follow
    // ChartKind.
    o.form = QLatin1String(kChartForms[int(kind)]);
    o.usageOrder = int(kind);
    o.commandOnly = true;
    o.produces = ops::Produces::Picture;
    o.painter = QStringLiteral("queries.chart");
    Input year = chartInput(QStringLiteral("year"), QStringLiteral("YEAR"), [](const QString& v) {
        return Period::fromBoxes(v, QStringLiteral("1")) ? QString() : QStringLiteral("年份须为 2000 年以后的四位数");
    });
    // The one step of the chart hangs on the year but also reads the month, team and class from
    // the job. The kind is captured by value because the function outlives this call.
    year.left = [kind](Job& j) { return prepareChart(j, kind); };
    o.inputs.push_back(year);
    // The flag passed to classPrefixError() is true for ClassMonthly alone, the one kind that
    // takes its class without an option name. No error becomes an empty string, which chartInput's
    // check treats as accepted.
    const auto prefixCheck = [kind](const QString& v) {
        return classPrefixError(v, kind == ChartKind::ClassMonthly).value_or(QString());
    };
    if (kind == ChartKind::TeamIssues)
        o.inputs.push_back(chartInput(QStringLiteral("month"), QStringLiteral("MONTH"), [](const QString& v) {
            const int m = Period::monthValue(v);
            return m >= 1 && m <= 12 ? QString() : QStringLiteral("月份须为 1 到 12");
        }));
    // Accepts 1 to 99. Surrounding blanks are allowed because prepareChart() trims the value in
    // the same way.
    if (kind == ChartKind::TeamMonthly)
        o.inputs.push_back(chartInput(QStringLiteral("team"), QStringLiteral("TEAM"), [](const QString& v) {
            bool ok = false;
            const int team = v.trimmed().toInt(&ok);
            return ok && team >= 1 && team <= 99 ? QString() : QStringLiteral("队伍编号须为 1 到 99");
        }));
    Input prefix = chartInput(QStringLiteral("class"), QStringLiteral("PREFIX"), prefixCheck);
    // For the other kinds the class becomes a named option.
    if (kind != ChartKind::ClassMonthly) prefix.option = QStringLiteral("class");
    o.inputs.push_back(prefix);
    Input out = chartInput(QStringLiteral("out"), QStringLiteral("OUT.png"), {});
    // The key is "out" while the option is called "png"; code reading the value must use the key.
    out.option = QStringLiteral("png");
    out.required = true;
    o.inputs.push_back(out);
    o.pictureLines = [](const Job& j) {
        // Requires that prepareChart() has stored its figures: std::any_cast throws if j.prepared
        // holds another type or nothing. The reference avoids copying the figures.
        const auto& f = std::any_cast<const ChartFigures&>(j.prepared);
        QStringList lines{f.title};
        // The note is added only when there is one, so the result has one or two lines.
        if (!f.note.isEmpty()) lines << f.note;
        return lines;
    };
    return o;
}

const ops::Declaration teamUsageChart{chartOperation(ChartKind::TeamIssues)};
const ops::Declaration classChart{chartOperation(ChartKind::ClassMonthly)};
const ops::Declaration teamChart{chartOperation(ChartKind::TeamMonthly)};
const ops::Declaration receiptsChart{chartOperation(ChartKind::ReceiptsIssues)};

} // namespace

// The id is built from the form, for example "queries.chart.class". Renaming a form therefore
// changes the id by which the operation is found, and chartOperation() uses this same function so
// that both agree.
QString chartOperationId(ChartKind kind) {
    return QStringLiteral("queries.chart.") + QLatin1String(kChartForms[int(kind)]);
}

} // namespace tess::queries
