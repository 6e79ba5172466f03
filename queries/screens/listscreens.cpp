// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/screens/listscreens.h"
#include "store/fields.h"

#include "queries/codelists.h"
#include "queries/screens/chartwindow.h"
#include "queries/screens/exportrun.h"
#include "queries/storequery.h"
#include "queries/teamusage.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "shell/shots.h"
#include "store/catalogue.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace tess::queries {

namespace {

// Builds the list windows for store lines, team usage and three code tables, and registers them
// for the menu. The two monthly screens run their declared export's "period" step on the typed
// year and month, place the result in a member table the grid shows, and then reset filter, grid
// and title. The code lists share one class driven by a spec, and one of them can write edits back
// to its table. Filters and exports work on these in-memory tables, so a change of contents has to
// be followed by tableChanged() on the grid's model. An export takes the rows the grid shows at
// that moment.
ui::Column plain(const char* heading, const char* field) {
    return ui::Column(QString::fromUtf8(heading), QString::fromUtf8(field));
}

// The bar's declared export over the rows the screen shows.
void exportWith(const char* id, const Table& main, const Table& codes, const Table& teams, const std::vector<int>& rows,
                QWidget* parent) {
    QString error;
    // The two code tables go in under the names the layout refers to them by. A layout that cannot
    // be bound comes back empty with the reason in error, and nothing is written then.
    auto layout = bindExport(QString::fromUtf8(id), main,
                             {{QStringLiteral("kmdmku"), &codes}, {QStringLiteral("sgdwku"), &teams}}, &error);
    if (!layout) {
        ui::say(error, BoxKind::PlainOk);
        return;
    }
    // The row numbers in rows index main, so both have to come from the same load of the screen.
    runExport(*layout, main, rows, parent);
}

// A labelled box for the top row.
QLineEdit* labelledBox(ui::QueryScreen* s, const QString& label, const QString& name, int maxLength, bool digits) {
    auto* l = new QLabel(label, s);
    auto* box = new QLineEdit(s);
    box->setObjectName(name);
    box->setMaxLength(maxLength);
    box->setFixedWidth(90);
    // The pattern also matches an empty text, so the box can be cleared; "12" passes and "1a" is
    // refused. The box is the validator's parent and deletes it.
    if (digits) box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), box));
    ui::enterMovesOn(box);
    s->addToTopRow(l);
    s->addToTopRow(box);
    return box;
}

} // namespace

// --- materials store query

StoreQueryScreen::StoreQueryScreen(QWidget* parent)
    : QueryScreen(QStringLiteral("材料库查询"), parent), dir_(shell::session().appDir), work_(dir_, u"wzku"),
      lines_(work_.fields()), kmdmku_(readCodeTable(dir_, u"kmdmku")), sgdwku_(readCodeTable(dir_, u"sgdwku")) {
    // lines_ takes its fields from work_, and work_ needs dir_. Members are initialised in the
    // order the class declares them, so that order has to stay dir_, work_, lines_.
    setObjectName(QStringLiteral("storeQuery"));
    setTitle(QStringLiteral("物资材料库查询"));
    ui::YearMonthBoxes* boxes = addPeriodBoxes();
    const QString code = fld::材料编号, team = fld::队伍编号;
    // The grid gets the address of lines_, so later loads refill that same object instead of
    // handing over a new one. The lookup columns find their text in a code table by the line's
    // material or team number; the plain ones show the line's own field.
    ui::TableGrid* g = setGrid(
        &lines_, {plain("日  期", "日期"), plain("料单编号", "料单编号"), plain("摘要", "摘要").narrowable(8),
                  plain("材料编号", "材料编号"),
                  ui::Column::lookup(QStringLiteral("材料名称"), kmdmku_, code, fld::材料名称, code).narrowable(8),
                  ui::Column::lookup(QStringLiteral("规格"), kmdmku_, code, fld::规格, code).narrowable(8),
                  ui::Column::lookup(QStringLiteral("单位"), kmdmku_, code, fld::单位, code).narrowable(5),
                  ui::Column::lookup(QStringLiteral("队伍名称"), sgdwku_, team, fld::队伍名称, team).narrowable(8),
                  plain("收支", "收支"), plain("数量", "数量"), plain("单价", "单价"), plain("金额", "金额").amount(),
                  plain("收料人", "收料人").narrowable(6), plain("发料人", "发料人").narrowable(6)});
    g->setRowHeights(24, 27);
    // Columns count from 0, so 13 is 发料人, the last of the fourteen. A column added or removed
    // above changes this number.
    nextRowAfter(g, 13);
    // Every column in sight, the quantity, price and amount whole: the texts give up room.
    resize(1240, 640);
    addSlipLineFilters(this, lines_, boxes);
    // Tab leaves the month for the drop-down, whose rule then judges the month.
    setTabOrder(boxes->monthBox(), filterBar()->modeBox());
    // The month is judged on arrival at the drop-down: with 13 typed, monthValue is above 12 and
    // the cursor goes straight back to the month box. With 3 it stays where it is.
    ui::onEnter(filterBar()->modeBox(), [boxes] {
        const int m = Period::monthValue(boxes->monthText());
        if (m < 1 || m > 12) ui::sendFocus(boxes->monthBox());
    });
    connect(boxes, &ui::YearMonthBoxes::periodAccepted, this, &StoreQueryScreen::loadMonth);
    // shownRows() is asked when the button is pressed, so the filter in force at that moment
    // decides what is exported.
    connect(this, &QueryScreen::exportRequested, this,
            [this] { exportWith("queries.store", lines_, kmdmku_, sgdwku_, grid()->shownRows(), this); });
}

// Loads the month named in the period boxes. The argument is not used: the texts are read from the
// boxes, so a caller has to fill them first. The step writes directly into lines_. When it stops,
// it has already told the user why; the title is left as it was and the cursor goes to the year
// box.
void StoreQueryScreen::loadMonth(const Period&) {
    ui::YearMonthBoxes* boxes = periodBoxes();
    ops::Job j;
    j.yearText = boxes->yearText();
    j.monthText = boxes->monthText();
    if (!runExportStep(QStringLiteral("queries.store"), QStringLiteral("period"), dir_, lines_, j)) {
        ui::sendFocus(boxes->yearBox());
        return;
    }
    // The filter was worked out on the rows of the earlier load, so it goes before the grid is
    // told of the new ones.
    grid()->clearFilter();
    grid()->tableModel()->tableChanged();
    grid()->refresh();
    grid()->goFirst();
    ui::sendFocus(filterBar()->modeBox());
    // Set only after a successful load, so the title does not name a month that failed to load.
    setTitle(storeTitle(boxes->yearText(), boxes->monthText()));
}

// Empties the screen and lets go of the work file. The new table keeps the same field definitions,
// so the grid's columns still find their fields while there are no rows. The grid may be absent,
// hence the checks.
void StoreQueryScreen::closeTables() {
    if (grid()) grid()->clearFilter();
    lines_ = Table(lines_.fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
    work_.release();
}

// --- team usage query

TeamUsageScreen::TeamUsageScreen(QWidget* parent)
    : QueryScreen(QStringLiteral("队伍领用料查询"), parent), dir_(shell::session().appDir), work_(dir_, u"hzku"),
      rows_(work_.fields()), kmdmku_(readCodeTable(dir_, u"kmdmku")), sgdwku_(readCodeTable(dir_, u"sgdwku")) {
    setObjectName(QStringLiteral("teamUsageQuery"));
    setTitle(QStringLiteral("队伍用料情况一览表"));
    ui::YearMonthBoxes* boxes = addPeriodBoxes();
    // The team box takes at most two digits. The code box takes seven characters of any kind, so
    // letters are not refused there.
    team_ = labelledBox(this, QStringLiteral("队伍编号"), QStringLiteral("teamBox"), 2, true);
    code_ = labelledBox(this, QStringLiteral("材料编号"), QStringLiteral("codeBox"), 7, false);
    const QString code = fld::材料编号, team = fld::队伍编号;
    // For the six figure columns the heading is also the field name, so one string serves as both.
    auto figure = [](const char* h) { return plain(h, h).blankZeros(); };
    ui::TableGrid* g = setGrid(
        &rows_, {ui::Column::lookup(QStringLiteral("队伍名称"), sgdwku_, team, fld::队伍名称, team).narrowable(8),
                 plain("材料编号", "材料编号"),
                 ui::Column::lookup(QStringLiteral("材料名称"), kmdmku_, code, fld::材料名称, code).narrowable(8),
                 ui::Column::lookup(QStringLiteral("规格"), kmdmku_, code, fld::规格, code).narrowable(8),
                 ui::Column::lookup(QStringLiteral("单位"), kmdmku_, code, fld::单位, code).narrowable(5),
                 plain("收支", "收支"), figure("本月数量"), figure("本月金额"), figure("本年数量"), figure("本年金额"),
                 figure("累计数量"), figure("累计金额")});
    g->setRowHeights(32, 31);
    // Leaving 累计金额, the last column, the cursor goes down a row.
    nextRowAfter(g, 11);
    // The month's own figures can be typed over; they stay in this copy (an export takes them,
    // the month summary file never does).
    g->tableModel()->setEditable(true);
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    // All twelve columns in sight, the year's and the running figures whole: the texts give up room.
    resize(1240, 640);
    addRowStyleBox(ui::RowStyleBox::HeadingItem);

    // Leaving the month box loads whatever month it names: a month outside 1 to 12 has no
    // summary, and is told so.
    ui::onLeave(boxes->monthBox(), [this] { loadMonth(); });
    // Leaving either box applies both texts together, so a team and a material code narrow the
    // list jointly.
    ui::onLeave(team_, [this] { filterTeamAndCode(); });
    ui::onLeave(code_, [this] { filterTeamAndCode(); });
    connect(this, &QueryScreen::exportRequested, this,
            [this] { exportWith("queries.teamUsage", rows_, kmdmku_, sgdwku_, grid()->shownRows(), this); });
    // The charts of the month: the team's year when a team is typed, else every team's month.
    auto* charts = new QPushButton(QStringLiteral("图表"), this);
    charts->setObjectName(QStringLiteral("chartsButton"));
    // In a QDialog, Enter pressed in an edit box can click an auto-default button. Switching that
    // off keeps Enter in the top row from opening the charts.
    charts->setAutoDefault(false);
    addToTopRow(charts);
    connect(charts, &QPushButton::clicked, this, [this, boxes] {
        // toInt() gives 0 for an empty box, which selects the chart of all teams for the month;
        // "07" gives 7 and selects that team's year.
        const int team = team_->text().trimmed().toInt();
        const QString prefix = code_->text().trimmed();
        // A code text that does not pass as a class prefix is replaced by an empty one, so the
        // chart window is not handed a prefix that classPrefixError objects to.
        openConsumptionCharts(
            this, dir_,
            {team > 0 ? ChartKind::TeamMonthly : ChartKind::TeamIssues, Period::yearValue(boxes->yearText()),
             Period::monthValue(boxes->monthText()), classPrefixError(prefix, false) ? QString() : prefix, team});
    });
}

// Loads the month named in the boxes into a table of its own first. If the step stops, the
// function returns before touching rows_, so the month shown before stays with its filter and
// title.
void TeamUsageScreen::loadMonth() {
    ui::YearMonthBoxes* boxes = periodBoxes();
    Table month(rows_.fieldDefs());
    ops::Job j;
    j.yearText = boxes->yearText();
    j.monthText = boxes->monthText();
    if (!runExportStep(QStringLiteral("queries.teamUsage"), QStringLiteral("period"), dir_, month, j)) return;
    // Shown in code and team order; the colourings follow this order's record numbers.
    rows_ = month.picked(j.rows);
    // The filter belongs to the old rows and is dropped. The texts in the team and code boxes
    // stay, and are applied again when one of those boxes is left.
    grid()->clearFilter();
    grid()->tableModel()->tableChanged();
    grid()->refresh();
    grid()->goFirst();
    setTitle(teamUsageTitle(boxes->yearText(), boxes->monthText()));
}

// Narrows the rows already loaded; no file is read for the lines. The period texts serve only the
// title, together with the team's name looked up in sgdwku_. The cursor ends in the grid whichever
// box was left.
void TeamUsageScreen::filterTeamAndCode() {
    ui::YearMonthBoxes* boxes = periodBoxes();
    setTitle(teamUsageFilteredTitle(boxes->yearText(), boxes->monthText(), teamName(sgdwku_, team_->text())));
    grid()->setFilter(teamUsageFilter(rows_, team_->text(), code_->text()));
    grid()->goFirst();
    ui::sendFocus(grid());
}

// Same order as in the store screen: filter off, rows emptied with their fields kept, grid told,
// work file released. Figures typed over in the grid are lost here, as they live only in rows_.
void TeamUsageScreen::closeTables() {
    if (grid()) grid()->clearFilter();
    rows_ = Table(rows_.fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
    work_.release();
}

// --- code lists

const std::vector<CodeListSpec>& codeListSpecs() {
    // Built once, on the first call, and kept for the life of the program, so references to its
    // entries stay valid. The bar registrations at the end pick entries by position, so a new list
    // belongs after the existing three.
    static const std::vector<CodeListSpec> specs = [] {
        // Makes a search function for one field. The returned lambda holds its own copy of the
        // field name, because it is called long after this helper has returned.
        auto field = [](const char* f) {
            return [f = QString::fromUtf8(f)](const Table& t, const QString& s) { return codes::prefix(t, f, s); };
        };
        auto shortCode = [](const char* f) {
            return [f = QString::fromUtf8(f)](const Table& t, const QString& s) { return codes::shortCode(t, f, s); };
        };
        std::vector<CodeListSpec> v;
        // The only list with codeOrder set: its table is opened and kept open, shown in the order
        // materialOrder gives, and can be edited. The closing 4 is the 简码 column, the last of
        // five.
        v.push_back(
            {QStringLiteral("queries.materials"),
             QStringLiteral("材料编号查询"),
             u"kmdmku",
             true,
             {{"材料编号", "材料编号"}, {"材料名称", "材料名称"}, {"规格", "规格"}, {"单位", "单位"}, {"简码", "jm"}},
             {{QStringLiteral("简  码"),
               QStringLiteral("简    码"),
               QStringLiteral("jmBox"),
               shortCode("jm"),
               {.maxLength = 10}},
              {QStringLiteral("材料编号"),
               QStringLiteral("材料编号"),
               QStringLiteral("codeBox"),
               field("材料编号"),
               {.maxLength = 7, .digitsOnly = true}},
              {QStringLiteral("材料名称"),
               QStringLiteral("材料名称"),
               QStringLiteral("nameBox"),
               field("材料名称"),
               {}}},
             QStringLiteral("简  码"),
             4});
        // Here the closing 4 is 办公电话, so the cursor goes down a row from there and does not pass
        // on to 工程项目, column 5. That last column shows the field 承包工程.
        v.push_back({QStringLiteral("queries.teams"),
                     QStringLiteral("施工单位信息查询"),
                     u"sgdwku",
                     false,
                     {{"队伍编号", "队伍编号"},
                      {"队伍名称", "队伍名称"},
                      {"法人代表", "法人代表"},
                      {"手机号码", "手机号码"},
                      {"办公电话", "办公电话"},
                      {"工程项目", "承包工程"}},
                     {{QStringLiteral("队伍编号"),
                       QStringLiteral("队伍编号"),
                       QStringLiteral("numberBox"),
                       [](const Table& t, const QString& s) { return codes::teamNumber(t, s); },
                       {.maxLength = 5, .digitsOnly = true}},
                      {QStringLiteral("队伍名称"),
                       QStringLiteral("队伍名称"),
                       QStringLiteral("nameBox"),
                       [](const Table& t, const QString& s) { return codes::teamName(t, s); },
                       {}}},
                     QStringLiteral("队伍编号"),
                     4});
        // The headings differ from the field names in this table, and the searches have to use the
        // field names. The closing 2 is 供应商简码, the last column.
        v.push_back({QStringLiteral("queries.suppliers"),
                     QStringLiteral("供应商编码信息"),
                     u"hysbmku",
                     false,
                     {{"供应商编号", "hysbh"}, {"供应商名称", "hysmc"}, {"供应商简码", "hysjm"}},
                     {{QStringLiteral("供应商简码"),
                       QStringLiteral("供应商简码"),
                       QStringLiteral("jmBox"),
                       shortCode("hysjm"),
                       {.maxLength = 10}},
                      {QStringLiteral("供应商编号"),
                       QStringLiteral("供应商编码"),
                       QStringLiteral("numberBox"),
                       field("hysbh"),
                       {.maxLength = 3, .digitsOnly = true}},
                      {QStringLiteral("供应商名称"),
                       QStringLiteral("供应商名称"),
                       QStringLiteral("nameBox"),
                       field("hysmc"),
                       {}}},
                     QStringLiteral("简  码"),
                     2});
        return v;
    }();
    return specs;
}

// Shows one code table as a spec describes it. rows_ is a copy in display order, and sourceRow_
// holds for each shown row the record number it came from, which is what lets an edit find its way
// back. With codeOrder the table itself stays open in source_; otherwise it is read once and only
// the copy is kept.
CodeListScreen::CodeListScreen(const CodeListSpec& spec, QWidget* parent)
    : QueryScreen(spec.caption, parent), spec_(spec) {
    setObjectName(QStringLiteral("codeList"));
    setTitle(spec.caption);
    const AppDir dir = shell::session().appDir;
    // If the table cannot be opened the user is told, and the list falls back to the plain read
    // below. source_ is then empty, so the grid stays read-only.
    if (spec.codeOrder) {
        QString error;
        source_ = Table::open(catalogue::pathOf(dir, QStringView(spec.table)), OpenMode::Shared, &error);
        if (!source_) ui::say(error);
    }
    const Table read = source_ ? Table() : readCodeTable(dir, spec.table);
    // One reference for both cases. The table read must be a named local, since the reference is
    // used until the rows are picked.
    const Table& from = source_ ? *source_ : read;
    if (spec.codeOrder) {
        sourceRow_ = codes::materialOrder(from);
    } else {
        // Deleted records are left out, so shown rows and record numbers can differ: with record 1
        // of 0, 1, 2 deleted, sourceRow_ is {0, 2} and shown row 1 is record 2.
        for (int r = 0; r < from.rowCount(); ++r)
            if (!from.isDeleted(r)) sourceRow_.push_back(r);
    }
    rows_ = from.picked(sourceRow_);
    std::vector<ui::Column> columns;
    for (const auto& [heading, field] : spec.columns) columns.push_back(ui::Column(heading, field));
    ui::TableGrid* g = setGrid(&rows_, columns);
    g->setRowHeights(spec.codeOrder ? 21 : 25, 25);
    nextRowAfter(g, spec.downAfter);
    // Column 1 holds the name in all three lists, the text that needs the most room.
    g->setColumnWidth(1, 200);
    // Editing depends on the open table, not on the spec, so a grid accepts typing only when there
    // is somewhere to write it.
    if (source_) {
        g->tableModel()->setEditable(true);
        g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
        // The signal covers a range of cells, so each row from first to last is written back.
        // Connected after the rows are filled, so the first fill does not come through here.
        connect(g->tableModel(), &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    for (int r = from.row(); r <= to.row(); ++r) writeBack(r);
                });
    }
    ui::FilterBar* bar = filterBar();
    // Each search keeps its own copy of the function but reads rows_ through the screen, so it
    // runs on the current rows, typed changes included.
    for (const CodeSearch& s : spec.searches)
        bar->addTextMode(
            s.entry, s.prompt, s.boxName,
            [this, apply = s.apply](const QString& t) -> ui::FilterBar::Filter { return apply(rows_, t); }, s.options);
    bar->setPrompt(spec.firstPrompt);
    if (spec.table == std::u16string_view(u"hysbmku")) endButton()->setToolTip(QStringLiteral("结束操作退出"));
    // After a search the cursor goes back to the search-mode drop-down.
    bar->afterFilter = [this, bar](int) {
        // The order counts: the second call decides where the cursor ends. Swapped, it would stay
        // in the grid.
        ui::sendFocus(grid());
        ui::sendFocus(bar->modeBox());
    };
    // A box left empty changes nothing, and the cursor goes back to the drop-down all the same.
    bar->afterNoFilter = [bar](int) { ui::sendFocus(bar->modeBox()); };
    connect(this, &QueryScreen::exportRequested, this, [this] {
        QString error;
        // No code tables are passed, as the columns are all fields of the list itself. The id
        // comes from the member spec_, because this runs long after the constructor's argument may
        // be gone.
        auto layout = bindExport(spec_.id, rows_, {}, &error);
        if (!layout) {
            ui::say(error, BoxKind::PlainOk);
            return;
        }
        runExport(*layout, rows_, grid()->shownRows(), this);
    });
}

// What is typed into the grid goes into the code table at once.
void CodeListScreen::writeBack(int row) {
    // Without an open table, as after closeTables(), or with a row outside the list, there is no
    // record to write to.
    if (!source_ || row < 0 || row >= int(sourceRow_.size())) return;
    const int to = sourceRow_[std::size_t(row)];
    QString error;
    for (int f = 0; f < rows_.fieldCount(); ++f) {
        // Field numbers agree because rows_ was picked from this table. Comparing bytes leaves
        // unchanged fields alone, so only what was typed is set.
        if (rows_.bytes(row, f) == source_->bytes(to, f)) continue;
        if (!source_->setBytes(to, f, rows_.bytes(row, f), &error)) break;
    }
    // An empty error means nothing has failed so far. A field that could not be set leaves its
    // message here, which skips the save and is shown to the user below.
    if (error.isEmpty()) source_->save(&error);
    if (!error.isEmpty()) ui::say(error, BoxKind::PlainOk);
}

void CodeListScreen::closeTables() {
    // Dropped first: should emptying the grid report changed cells, writeBack() finds no table and
    // returns, so the code table is not altered by closing.
    source_.reset();
    if (grid()) grid()->clearFilter();
    rows_ = Table(rows_.fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
}

namespace {
// These objects are constructed at program start and only record a name with a function. The
// screen itself, and the reading of its tables, waits until that function is called.
const shell::BarRegistration storeBar{"queries.store", [] { return new StoreQueryScreen; }};
const shell::BarRegistration teamUsageBar{"queries.teamUsage", [] { return new TeamUsageScreen; }};
// The index must match the order in which codeListSpecs() adds its entries: 0 materials, 1 teams,
// 2 suppliers.
const shell::BarRegistration materialsBar{"queries.materials", [] { return new CodeListScreen(codeListSpecs()[0]); }};
const shell::BarRegistration teamsBar{"queries.teams", [] { return new CodeListScreen(codeListSpecs()[1]); }};
const shell::BarRegistration suppliersBar{"queries.suppliers", [] { return new CodeListScreen(codeListSpecs()[2]); }};

// Shows the screen with the month latestMonth finds; when it finds none, the screen is returned
// open but without lines. The boxes are filled before loadMonth(), which reads their texts and not
// its argument.
const shell::ShotRegistration storeShot{"queries.store-loaded", [](shell::ShotContext& c) -> QWidget* {
                                            auto* s = new StoreQueryScreen;
                                            s->open();
                                            if (auto p = latestMonth(c.dir, QStringLiteral("WZ"))) {
                                                s->periodBoxes()->yearBox()->setText(p->yearText());
                                                s->periodBoxes()->monthBox()->setText(p->monthText());
                                                s->loadMonth(*p);
                                            }
                                            return s;
                                        }};
// Setting the texts from code does not count as leaving the month box, so the load has to be
// called here directly.
const shell::ShotRegistration teamUsageShot{"queries.teamUsage-loaded", [](shell::ShotContext& c) -> QWidget* {
                                                auto* s = new TeamUsageScreen;
                                                s->open();
                                                if (auto p = latestMonth(c.dir, QStringLiteral("HZ"))) {
                                                    s->periodBoxes()->yearBox()->setText(p->yearText());
                                                    s->periodBoxes()->monthBox()->setText(p->monthText());
                                                    s->loadMonth();
                                                }
                                                return s;
                                            }};
} // namespace

} // namespace tess::queries
