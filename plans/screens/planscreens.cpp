// SPDX-License-Identifier: GPL-3.0-or-later
#include "plans/screens/planscreens.h"
#include "store/fields.h"

#include "master/screens/picklists.h"
#include "master/screens/quickadd.h"
#include "ops/operation.h"
#include "plans/analysis.h"
#include "plans/query.h"
#include "queries/layouts.h"
#include "queries/screens/exportrun.h"
#include "shell/menu.h"
#include "shell/screenparts.h"
#include "store/catalogue.h"
#include "shell/session.h"
#include "ui/entrygrid.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::plans {

namespace {

// Holds the plan screens: entry edits the plan table, query filters it read-only, and analysis
// fills a result table through a registered operation and shows it. Leaving a box starts the work,
// mostly through a zero-length timer, so the slots check isClosing() before they touch a table.
// The grids work on tables kept as members of the screen, which is why a grid is detached or
// deleted before its table goes. In plan entry selection_ is the shared state: it decides which
// rows may be stamped, and it is empty until a plan has been chosen.
const QString kCodeField = fld::材料编号;

QLabel* label(QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromUtf8(name));
    return l;
}

int teamNumber(const QLineEdit* b) { return Period::monthValue(b->text()); } // the box's number, 0 when empty

const RowPredicate kNoRows = [](const Table&, int) { return false; };

} // namespace

// --- plan entry

PlanEntryScreen* PlanEntryScreen::make() {
    const AppDir& dir = shell::session().appDir;
    QString e;
    auto plans = Table::open(catalogue::pathOf(dir, u"cljhku"), OpenMode::Exclusive, &e);
    // The material table is tried only after the plan table has opened, so e still holds the text
    // of the first failure and the one test of codes covers both tables.
    auto codes = plans ? Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::Exclusive, &e) : std::nullopt;
    if (!codes) {
        ui::say(e);
        return nullptr;
    }
    return new PlanEntryScreen(std::move(*plans), std::move(*codes));
}

PlanEntryScreen::PlanEntryScreen(Table cljhku, Table kmdmku)
    : ui::Screen(QStringLiteral("材料计划录入")), cljhku_(std::move(cljhku)), kmdmku_(std::move(kmdmku)) {
    setObjectName(QStringLiteral("planEntryScreen"));

    boxes_ = new ui::YearMonthBoxes(this);
    boxes_->setMonthRangeTested(false); // a month outside 1 to 12 is taken as typed
    plan_ = ui::formBox(this, "planBox", 20, ui::BoxWidth::zeros(14));
    // The limit comes from the opened table's own field width, so the box follows an older or
    // newer file layout and does not take a number longer than stampRow() can store.
    ui::limitToBytes(plan_, cljhku_->fields()[std::size_t(cljhku_->fieldIndex(fld::jhbh))].width);
    team_ = ui::formBox(this, "teamBox", 2, ui::BoxWidth::zeros(4));
    ui::digitsOnly(team_);
    team_->setText(QStringLiteral("2"));

    const Table& k = *kmdmku_;
    auto look = [&k](const char* heading, const char* field) {
        return ui::Column::lookup(QString::fromUtf8(heading), k, kCodeField, QString::fromUtf8(field), kCodeField)
            .skipped();
    };
    auto pick = [this](int row, const QString& text) { openPickList(row, text); };
    // The order of these columns has to agree with kCode, kName, kSpec, kQty and kNote: the widths
    // and the cursor handlers below address the columns by those positions.
    std::vector<ui::Column> cols{ui::Column(kCodeField, kCodeField).digits(7).onDoubleClick(pick)};
    for (auto& c : ui::Column::materialLookups(
             k, kCodeField, {QStringLiteral("材料名称"), QStringLiteral("规格型号"), QStringLiteral("单位")}))
        cols.push_back(std::move(c));
    cols.push_back(look("简码", "JM"));
    cols.push_back(ui::Column(QStringLiteral("设计数量"), fld::sjsl));
    cols.push_back(ui::Column(QStringLiteral("备注"), fld::bz));
    grid_ = new ui::EntryGrid(&*cljhku_, std::move(cols), this);
    grid_->setObjectName(QStringLiteral("planGrid"));
    // Each edit reaches the file as its cell is left: a crash loses at most the open cell.
    grid_->onWritten = [this](int, QString* error) { return cljhku_->save(error); };
    // No plan until the four boxes name one: the grid is empty and adds no row.
    grid_->setFilter(kNoRows);
    grid_->setColumnWidth(kName, 180);
    grid_->setColumnWidth(kSpec, 120);
    grid_->setColumnWidth(kNote, 200);
    // A new row is filed under the plan at once; without the four values the filter set by
    // applySelection() would not hold for it and the row would drop out of sight.
    grid_->onAppend = [this](int row, int) { stamp(row); };
    // Steers the cursor past the looked-up columns. Arriving on the name means the code has just
    // been passed, so the code is checked there, and only a good one sends the cursor on to the
    // quantity. The other columns before the quantity are jumped without a check.
    grid_->onArrive = [this](int row, int col) {
        if (col == kCode) stamp(row);
        if (col == kName) {
            if (checkCode(row)) grid_->sendCursor(row, kQty);
        } else if (col > kName && col < kQty) {
            grid_->sendCursor(row, kQty);
        }
    };
    grid_->onLeave = [this](int fromRow, int fromCol, int toRow, int toCol) {
        QString e;
        if (fromRow < 0 || fromRow >= cljhku_->rowCount()) return;
        // Only a move to the right within the same line checks the code here. A line left upwards
        // or downwards without a code is caught by refuseUncodedLine() when the screen is ended.
        if (fromCol == kCode && toRow == fromRow && toCol > kCode) {
            checkCode(fromRow);
        } else if (fromCol == kQty) {
            stamp(fromRow);
        } else if (fromCol == kNote) {
            // The short code column on screen is looked up in the material table, but the query
            // screen searches the jm stored in the plan row, so the row needs its own copy once
            // the line is finished.
            if (!copyShortCode(*cljhku_, fromRow, *kmdmku_, &e)) ui::say(e);
            grid_->rowChanged(fromRow);
        }
    };
    // Enter and Tab in the remarks go on to the next line's code, as the next line is typed.

    auto* end = new QPushButton(QStringLiteral("结束"), this);
    end->setObjectName(QStringLiteral("endButton"));
    end->setAutoDefault(false);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 12, 16, 12);
    lay->addWidget(ui::makeHeading(this, QStringLiteral("材料计划录入")));
    auto* top = new QHBoxLayout;
    top->addWidget(boxes_);
    top->addSpacing(12);
    top->addWidget(label(this, "planLabel", "计划编号"));
    top->addWidget(plan_);
    top->addSpacing(12);
    top->addWidget(label(this, "teamLabel", "队伍编号"));
    top->addWidget(team_);
    top->addStretch();
    top->addWidget(end);
    lay->addLayout(top);
    lay->addWidget(grid_, 1);
    resize(900, 540);
    setTabOrder(boxes_->monthBox(), plan_);
    setTabOrder(plan_, team_);
    setTabOrder(team_, grid_);
    setFocusProxy(boxes_->yearBox());

    // The team box comes last of the four in tab order, and leaving it is what chooses the plan; a
    // change in the other boxes has no effect until then. The timer lets the focus change finish
    // before the grid is refilled and the cursor moved, and because it is bound to this screen the
    // call is dropped if the screen is destroyed first.
    ui::onLeave(team_, [this] { QTimer::singleShot(0, this, [this] { applySelection(); }); });
    connect(boxes_, &ui::YearMonthBoxes::escapePressed, this, &PlanEntryScreen::escape);
    connect(end, &QPushButton::clicked, this, &PlanEntryScreen::end);
}

PlanEntryScreen::~PlanEntryScreen() {
    // Members are destroyed before QWidget deletes its children, so a grid left to its parent
    // would outlive the tables it points at. After closeTables() the pointer is null and the
    // delete does nothing.
    delete grid_;
    grid_ = nullptr;
}

void PlanEntryScreen::applySelection() {
    if (isClosing()) return;
    // This has to come before selection_ changes, so that an open edit is still handled under the
    // plan it was typed for.
    grid_->refresh(); // an edit still open in a cell is written first
    const PlanSelection sel =
        PlanSelection::of(Period::typed(boxes_->yearText(), boxes_->monthText()), teamNumber(team_), plan_->text());
    QString e;
    const std::vector<int> rows = openPlan(*cljhku_, sel, &e);
    if (!e.isEmpty()) ui::say(e);
    selection_ = sel;
    // The filter carries its own copy of the selection, so it stays valid when selection_ is reset
    // or replaced.
    grid_->setFilter([sel](const Table& t, int r) { return sel.holds(t, r); });
    grid_->refresh();
    grid_->setAppendAllowed(true);
    grid_->openFirst();
}

void PlanEntryScreen::stamp(int row) {
    // Only a row of the plan shown, or one not filed yet: a late cursor move from a plan shown
    // before must never file its row under another.
    if (!selection_ || row < 0 || row >= cljhku_->rowCount()) return;
    // A row counts as unfiled only when both year and plan number are blank. With plan "8"
    // selected, a row filed under plan "7" is neither unfiled nor held by the selection, so it is
    // left as it is.
    const bool unfiled = cljhku_->trimmed(row, fld::jhbh).isEmpty() && cljhku_->trimmed(row, fld::nf).isEmpty();
    if (!unfiled && !selection_->holds(*cljhku_, row)) return;
    QString e;
    if (!stampRow(*cljhku_, row, *selection_, &e)) ui::say(e);
}

bool PlanEntryScreen::checkCode(int row) {
    if (isClosing() || row < 0 || row >= cljhku_->rowCount()) return false;
    return shell::checkLineCode(*cljhku_, row, *kmdmku_, grid_, kCode, [this, row] { openQuickAdd(row); });
}

// The list gets the table and the row number instead of a copy of the line. The callbacks redraw
// the changed row and bring the cursor back to its code cell, and closing the list does the latter
// as well.
void PlanEntryScreen::openPickList(int row, const QString& text) {
    if (row < 0) return;
    master::CallerLine line;
    line.handed = text.trimmed(); // the list shows the codes beginning with the cell's text
    line.over = this;
    line.lines = &*cljhku_;
    line.row = row;
    line.goToRow = [this](int r) { grid_->setCurrent(r, kCode); };
    line.lineChanged = [this](int r) {
        grid_->rowChanged(r);
        grid_->sendCursor(r, kCode, true);
    };
    auto* p = new master::MaterialPickList(master::MaterialPickList::Plan, *kmdmku_, line);
    connect(p, &ui::PickList::ended, this, [this, row] { grid_->sendCursor(row, kCode, true); });
    p->open();
}

void PlanEntryScreen::openQuickAdd(int row) {
    master::CallerLine line;
    line.over = this;
    line.lines = &*cljhku_;
    line.row = row;
    line.goToRow = [this](int r) { grid_->sendCursor(r, kCode, true); };
    auto* q = new master::MaterialQuickAdd(master::MaterialQuickAdd::Plan, *kmdmku_, line);
    // The line is redrawn on closing because its looked-up columns read the material table, which
    // the window was given to work on.
    q->onClosed = [this, row] {
        grid_->rowChanged(row);
        grid_->sendCursor(row, kCode, true);
    };
    q->open();
}

void PlanEntryScreen::end() {
    if (isClosing()) return;
    // An edit still open in a cell is written first; a refused one keeps the screen open.
    if (!grid_->commitOpenEdit()) return;
    grid_->refresh();
    if (refuseUncodedLine()) return;
    // Without a selection stamp() returns at once, and with kNoRows the grid shows nothing, so no
    // cursor handler can touch a row while the purge below renumbers the table.
    selection_.reset();
    grid_->setFilter(kNoRows);
    QString e;
    // The count includes rows that were already marked. With 40 rows, of which 2 are marked and 3
    // others have no quantity, 35 remain and 5 are reported as removed.
    const int before = cljhku_->rowCount();
    if (!purgePlans(*cljhku_, &e) || !cljhku_->save(&e)) {
        ui::say(e);
        return;
    }
    const QString plan = plan_->text().trimmed();
    int kept = 0;
    // The comparison adds 0 or 1 per row. It goes by plan number alone, so rows of other years,
    // months or teams under the same number are counted too, and an empty box gives 0.
    for (int r = 0; r < cljhku_->rowCount(); ++r) kept += !plan.isEmpty() && cljhku_->trimmed(r, fld::jhbh) == plan;
    ui::sayCounts(QStringLiteral("材料计划%1").arg(plan), kept, before - cljhku_->rowCount());
    closeScreen();
}

// A line with a quantity or a remark but no code would vanish at "结束" or be kept where
// nothing finds it: the clerk is told and the cursor put on it.
bool PlanEntryScreen::refuseUncodedLine() {
    // The search covers the whole table, because the purge does too. A line in the plan on screen
    // is preferred, as the cursor can be put on it.
    const std::vector<int> rows = uncodedLines(*cljhku_);
    if (rows.empty()) return false;
    const std::vector<int> shown = grid_->shownRows();
    for (int r : rows) {
        const auto at = std::find(shown.begin(), shown.end(), r);
        if (at == shown.end()) continue;
        ui::say(QStringLiteral("第 %1 行有设计数量或备注，但没有材料编号：请填写材料编号，或清空这一行后再结束")
                    .arg(int(at - shown.begin()) + 1));
        grid_->backToCell(r, kCode);
        return true;
    }
    // None of the lines found is on screen, so the first in table order is described by the four
    // values the clerk has to type to open its plan.
    const Table& t = *cljhku_;
    const int r = rows.front();
    // All four texts go into a single arg() call, which replaces the markers in one pass; with
    // chained calls a "%4" inside a plan number could be taken for a marker.
    ui::say(QStringLiteral(
                "计划 %1年%2月 队伍编号 %3 计划编号“%4”中有一行有设计数量或备注，但没有材料编号：请打开这个计划，"
                "填写材料编号或清空这一行后再结束")
                .arg(t.trimmed(r, fld::nf), t.trimmed(r, fld::yf),
                     QString::fromStdString(t.number(r, fld::dwbh).toString()), t.trimmed(r, fld::jhbh)));
    return true;
}

void PlanEntryScreen::escape() {
    if (isClosing()) return;
    // Out at once, as the frame closes a screen: what was typed stays, nothing is purged.
    grid_->refresh();
    QString e;
    // A failed save is only reported here and the screen still closes, whereas end() stays open on
    // an error.
    if (!cljhku_->save(&e)) ui::say(e);
    closeScreen();
}

void PlanEntryScreen::closeTables() {
    // The grid was given pointers into both tables, so it has to go before they are reset.
    delete grid_;
    grid_ = nullptr;
    cljhku_.reset();
    kmdmku_.reset();
}

// --- plan query

PlanQueryScreen::PlanQueryScreen(QWidget* parent) : ui::QueryScreen(QStringLiteral("材料计划查询"), parent) {
    setObjectName(QStringLiteral("planQueryScreen"));
    setTitle(QStringLiteral("材料计划查询"));
    cljhku_ = shell::openOrBlank(u"cljhku", OpenMode::ReadOnly);
    kmdmku_ = shell::openOrBlank(u"kmdmku", OpenMode::ReadOnly);
    sgdwku_ = shell::openOrBlank(u"sgdwku", OpenMode::ReadOnly);
    auto look = [this](const char* heading, const char* field) {
        return ui::Column::lookup(QString::fromUtf8(heading), kmdmku_, kCodeField, QString::fromUtf8(field),
                                  kCodeField);
    };
    auto plain = [](const char* heading, const char* field) {
        return ui::Column(QString::fromUtf8(heading), QString::fromUtf8(field));
    };
    ui::TableGrid* g =
        setGrid(&cljhku_,
                {plain("年份", "nf"), plain("月份", "yf"), plain("材料编号", "材料编号"), look("材料名称", "材料名称"),
                 look("规格型号", "规格"), look("单位", "单位"), plain("设计数量", "sjsl"),
                 ui::Column::lookup(QStringLiteral("队伍名称"), sgdwku_, QStringLiteral("队伍编号"),
                                    QStringLiteral("队伍名称"), QStringLiteral("dwbh")),
                 plain("计划编号", "jhbh"), plain("备注", "bz")});
    // Columns count from 0: 3 is the material name and 7 the team name; below, 5, 8 and 9 are
    // unit, plan number and remarks. Inserting a column shifts these numbers and the one passed to
    // endRowsAt().
    g->setColumnWidth(3, 160);
    g->setColumnWidth(7, 160);
    // Every column in sight, the remarks included, without scrolling.
    for (auto [c, w] : {std::pair{5, 60}, {8, 120}, {9, 240}}) g->setColumnWidth(c, w);
    resize(1240, 620);
    master::endRowsAt(g, 7);

    ui::FilterBar* bar = filterBar();
    bar->addTextMode(QStringLiteral("材料简码"), QStringLiteral("材料简码"), QStringLiteral("jmBox"),
                     [this](const QString& t) { return containsFilter(cljhku_, QStringLiteral("jm"), t); });
    bar->addTextMode(QStringLiteral("材料编号"), QStringLiteral("材料编号"), QStringLiteral("codeBox"),
                     [this](const QString& t) { return codeFilter(cljhku_, t); }, {.maxLength = 7, .digitsOnly = true});
    year_ = ui::formBox(this, "planYearBox", 4, ui::BoxWidth::zeros(6));
    ui::digitsOnly(year_);
    month_ = ui::formBox(this, "planMonthBox", 2, ui::BoxWidth::zeros(4));
    ui::digitsOnly(month_);
    auto* monthLabel = label(this, "planMonthLabel", "月份");
    // This mode has two boxes and brings no filter function of its own; the handler on leaving the
    // month box below applies its filter.
    const int timeMode =
        bar->addMode(QStringLiteral("计划时间"), QStringLiteral("年份"), {year_, monthLabel, month_}, year_);
    bar->addTextMode(QStringLiteral("队伍编号"), QStringLiteral("队伍编号"), QStringLiteral("teamBox"),
                     [this](const QString& t) { return teamFilter(cljhku_, Period::monthValue(t)); },
                     {.maxLength = 2, .digitsOnly = true, .initialText = QStringLiteral("1")});
    bar->addTextMode(QStringLiteral("计划编号"), QStringLiteral("计划编号"), QStringLiteral("planNoBox"),
                     [this](const QString& t) { return containsFilter(cljhku_, QStringLiteral("jhbh"), t); });
    // The modes are told apart by position, so the literal 3 stands for the team mode, the fourth
    // one added, and has to change if another is put before it.
    bar->afterFilter = [this, bar, timeMode](int mode) {
        if (mode == timeMode)
            ui::sendFocus(grid());
        else if (mode != 3)
            ui::sendFocus(bar->modeBox()); // the team box hands on to the next control
    };
    ui::onEnter(month_, [this] {
        if (year_->text().trimmed().size() < 4) ui::sendFocus(year_);
    });
    ui::onLeave(month_, [this, bar] {
        // Typing 2003 and 03 filters on year "2003" and month "3", the same form in which the
        // entry screen files its rows.
        if (auto f = timeFilter(cljhku_, Period::typed(year_->text(), month_->text()))) bar->applyFilter(*f);
    });
    connect(this, &QueryScreen::exportRequested, this, &PlanQueryScreen::exportShown);
}

void PlanQueryScreen::exportShown() {
    QString e;
    auto layout = queries::bindLayout(queries::Layout::Plans, cljhku_,
                                      {{QStringLiteral("kmdmku"), &kmdmku_}, {QStringLiteral("sgdwku"), &sgdwku_}}, &e);
    if (!layout) {
        ui::say(e, BoxKind::PlainOk);
        return;
    }
    // The export takes the rows the grid shows, so the filter in force decides what is written.
    queries::runExport(*layout, cljhku_, grid()->shownRows(), this);
}

// --- plan analysis

PlanAnalysisScreen::PlanAnalysisScreen(bool perTeam, QWidget* parent)
    : ui::QueryScreen(QStringLiteral("材料计划、进货量分析"), parent), perTeam_(perTeam) {
    setObjectName(perTeam ? QStringLiteral("planTeamAnalysisScreen") : QStringLiteral("planTotalAnalysisScreen"));
    setTitle(QStringLiteral("材料计划-进货量分析"));
    // compute() refills this table and closeTables() empties it, hence the exclusive opening; the
    // other two are only read.
    cljhclku_ = shell::openOrBlank(u"cljhclku", OpenMode::Exclusive);
    cljhku_ = shell::openOrBlank(u"cljhku", OpenMode::ReadOnly);
    kmdmku_ = shell::openOrBlank(u"kmdmku", OpenMode::ReadOnly);

    ui::YearMonthBoxes* boxes = addPeriodBoxes();
    if (perTeam) {
        team_ = ui::formBox(this, "teamBox", 2, ui::BoxWidth::zeros(4));
        ui::digitsOnly(team_);
        team_->setText(QStringLiteral("2"));
        addToTopRow(label(this, "teamLabel", "队伍编号"));
        addToTopRow(team_);
        ui::onLeave(team_, [this] { QTimer::singleShot(0, this, [this] { compute(); }); });
        // Any month is taken as typed: the team box computes, and a month without a file says so.
        boxes->setMonthRangeTested(false);
    } else {
        connect(boxes, &ui::YearMonthBoxes::periodAccepted, this,
                [this] { QTimer::singleShot(0, this, [this] { compute(); }); });
        // A month outside 1 to 12 is used as typed: it finds no file and says so.
        ui::onLeave(boxes->monthBox(), [this, boxes] {
            // periodAccepted does not cover a month out of range, so such a period is started from
            // here: 2003 with month 13 computes, while a year below 2000 starts nothing.
            if (!boxes->period() && Period::yearValue(boxes->yearText()) >= 2000)
                QTimer::singleShot(0, this, [this] { compute(); });
        });
    }

    auto look = [this](const char* heading, const char* field) {
        return ui::Column::lookup(QString::fromUtf8(heading), kmdmku_, kCodeField, QString::fromUtf8(field),
                                  kCodeField);
    };
    // The difference is worked out as the cell is shown and is not stored. It is negative when
    // more came in than was planned: 100 planned and 130 received give -30.
    ui::Column difference = ui::Column::computed(QStringLiteral("差量"), [](const Table& t, int r) {
        const Decimal d = t.number(r, t.fieldIndex(fld::sjsl)) - t.number(r, t.fieldIndex(fld::ljsrsl));
        return QString::fromStdString(d.toString());
    });
    difference.fieldName = QStringLiteral("sjsl"); // a figure: aligned as the figures beside it
    ui::TableGrid* g =
        setGrid(&cljhclku_, {ui::Column(kCodeField, kCodeField), look("材料名称", "材料名称"), look("规格型号", "规格"),
                             look("单位", "单位"), ui::Column(QStringLiteral("累计设计量"), fld::sjsl),
                             ui::Column(QStringLiteral("累计进货量"), fld::ljsrsl), difference});
    g->setColumnWidth(1, 160);
    master::endRowsAt(g, 6); // Enter and Tab in the last column go one row down

    ui::FilterBar* bar = filterBar();
    bar->addTextMode(QStringLiteral("简  码"), QStringLiteral("简    码"), QStringLiteral("jmBox"),
                     [this](const QString& t) { return containsFilter(cljhclku_, QStringLiteral("jm"), t); });
    bar->addTextMode(QStringLiteral("材料编号"), QStringLiteral("材料编号"), QStringLiteral("codeBox"),
                     [this](const QString& t) { return codeFilter(cljhclku_, t); },
                     {.maxLength = 7, .digitsOnly = true});
    bar->setPrompt(QStringLiteral("简  码"));
    bar->afterFilter = [bar](int) { ui::sendFocus(bar->modeBox()); };
    connect(this, &QueryScreen::exportRequested, this, &PlanAnalysisScreen::exportShown);
}

// Hands the boxes and the open tables to the operation registered for this analysis, so the screen
// and the plan-analysis command run the same step. Nothing is returned: the result lands in
// cljhclku_ and the grid is reloaded from it.
void PlanAnalysisScreen::compute() {
    if (isClosing()) return;
    ui::YearMonthBoxes* boxes = periodBoxes();
    ops::Job j;
    j.dir = shell::session().appDir;
    j.messages = &ui::messages();
    j.yearText = boxes->yearText();
    j.monthText = boxes->monthText();
    // The key has to match the one the team operation reads its value by.
    if (perTeam_) j.values.insert(QStringLiteral("team"), QString::number(teamNumber(team_)));
    // A shared_ptr built with an empty owner only points and does not delete, since the table
    // belongs to the screen. The job is local to this call and so does not outlast it.
    j.tables[QStringLiteral("cljhku")] = std::shared_ptr<const Table>(std::shared_ptr<void>(), &cljhku_);
    j.into = &cljhclku_; // the step fills the table this screen holds
    const ops::Operation& op =
        *ops::find(perTeam_ ? QStringLiteral("plans.analysis.team") : QStringLiteral("plans.analysis.total"));
    // The step is named after the input whose leaving computes: the team box in the per-team
    // analysis, the period in the total one.
    const bool done = ops::runStep(op, perTeam_ ? QStringLiteral("team") : QStringLiteral("period"), j).done;
    if (!done) {
        ui::sendFocus(boxes->yearBox());
        return;
    }
    // A filter left from the previous result would hide rows of the new one. The grid then has to
    // be told to reload, because the table was changed behind its back.
    grid()->clearFilter();
    grid()->refresh();
    grid()->goFirst();
    ui::sendFocus(grid());
}

void PlanAnalysisScreen::exportShown() {
    QString e;
    const auto id = perTeam_ ? queries::Layout::PlanPerTeam : queries::Layout::PlanTotalNeed;
    auto layout = queries::bindLayout(id, cljhclku_, {{QStringLiteral("kmdmku"), &kmdmku_}}, &e);
    if (!layout) {
        ui::say(e, BoxKind::PlainOk);
        return;
    }
    queries::runExport(*layout, cljhclku_, grid()->shownRows(), this);
}

void PlanAnalysisScreen::closeTables() {
    // The filter goes first, while the table it tests is still the one it was set on.
    if (grid()) grid()->clearFilter();
    shell::emptyAndSave(cljhclku_);
    // The grid stays alive and still points at this member, so the replacement keeps the same
    // fields and the columns still find theirs. The model is told next, as its rows are gone.
    cljhclku_ = Table(cljhclku_.fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
    // The working copy of the period file is left empty, as the other screens expect to fill it.
    QString e;
    // Which file is emptied follows the kind of analysis. If it cannot be opened it is left as it
    // is, without a message.
    if (auto work = Table::open(catalogue::pathOf(shell::session().appDir, perTeam_ ? u"hzku" : u"yeku"),
                                OpenMode::Exclusive, &e))
        shell::emptyAndSave(*work);
}

namespace {
// These objects register the screens while the program starts up, before any is built; each call
// of a function makes a new screen. The entry function can return null, when make() could not open
// its tables.
const shell::BarRegistration entryBar{"plans.entry", [] { return PlanEntryScreen::make(); }};
const shell::BarRegistration queryBar{"plans.query", [] { return new PlanQueryScreen; }};
const shell::BarRegistration totalBar{"plans.analysis.total", [] { return new PlanAnalysisScreen(false); }};
const shell::BarRegistration teamBar{"plans.analysis.team", [] { return new PlanAnalysisScreen(true); }};
} // namespace

} // namespace tess::plans
