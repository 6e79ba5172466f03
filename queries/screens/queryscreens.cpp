// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/screens/queryscreens.h"
#include "store/fields.h"

#include "queries/balance.h"
#include "queries/screens/exportrun.h"
#include "queries/layouts.h"
#include "queries/ledger.h"
#include "shell/menu.h"
#include "shell/shots.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "shell/session.h"
#include "ui/readtable.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QRegularExpression>
#include <QLineEdit>

namespace tess::queries {

namespace {

// The working table, for sole use and emptied; an in-memory one when the file cannot be had.
Table workTable(const AppDir& dir, const char16_t* name, bool* fromFile) {
    QString error;
    auto t = Table::open(catalogue::pathOf(dir, QStringView(name)), OpenMode::Exclusive, &error);
    // Emptying is part of the test: a file that opens but cannot be zapped is passed over as well.
    // Neither failure is shown; the caller learns of it through fromFile.
    if (t && t->zap(&error)) {
        *fromFile = true;
        return std::move(*t);
    }
    *fromFile = false;
    return Table(catalogue::find(QStringView(name))->fields);
}

// The ledger grid's cursor stays in its columns from `first` on (the receiver and issuer);
// Enter and Tab in the last column go on to the next line.
class LastColumnsOnly : public QObject {
public:
    LastColumnsOnly(ui::TableGrid* grid, int first) : QObject(grid), grid_(grid), first_(first) {
        grid->installEventFilter(this);
        connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
            if (now.isValid() && now.column() < first_)
                QTimer::singleShot(0, grid_, [g = grid_, f = first_] {
                    if (g->currentColumn() < f) g->setCurrent(g->currentRow(), f);
                });
        });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != grid_ || e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        // With fourteen columns this is 13, so a first_ of 12 leaves the cursor just two columns.
        const int last = grid_->columnCount() - 1;
        const bool onward = key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter;
        // Swallowed, so that Shift+Tab in the first allowed column does not step to the left of
        // it.
        if (key == Qt::Key_Backtab && grid_->currentColumn() == first_) return true;
        // Other keys go on to the grid, arrows included; a move to the left by one of them is put
        // right by the currentChanged handler.
        if (!onward) return false;
        const auto& rows = grid_->shownRows();
        // The cursor's row is a row of the table, while `at` is its place among the rows shown.
        // The next line is therefore the next one that passes the filter, not the next in the
        // table.
        const int at = grid_->rowView()->viewRow(grid_->currentRow());
        if (grid_->currentColumn() < last) {
            grid_->setCurrent(grid_->currentRow(), grid_->currentColumn() + 1);
        } else if (at >= 0 && at + 1 < int(rows.size())) {
            grid_->setCurrent(rows[std::size_t(at + 1)], first_);
        }
        // Consumed even on the last column of the last line, where nothing moves, so the focus
        // stays in the grid.
        return true;
    }

private:
    ui::TableGrid* grid_;
    int first_;
};

// The pointer need not be kept, since the constructor makes the grid the parent.
void keepCursorInLastColumns(ui::TableGrid* grid, int first) { new LastColumnsOnly(grid, first); }

void emptyWorkTable(Table& t) {
    QString error;
    // A table without a path was never opened from a file, so it is emptied but not saved.
    if (t.zap(&error) && !t.path().isEmpty()) t.save(&error);
}

ui::Column figure(const char* heading, const char* field) {
    return ui::Column(QString::fromUtf8(heading), QString::fromUtf8(field)).blankZeros();
}

} // namespace

// --- balance table query

BalanceQueryScreen::BalanceQueryScreen(QWidget* parent)
    : QueryScreen(QStringLiteral("材料消耗(库存）明细表"), parent), dir_(shell::session().appDir) {
    setObjectName(QStringLiteral("balanceQuery"));
    setTitle(QStringLiteral("材料汇总台帐明细表"));
    yeku_ = workTable(dir_, u"yeku", &fromFile_);
    kmdmku_ = ui::readTable(dir_, u"kmdmku", ui::Unreadable::Say);

    ui::YearMonthBoxes* boxes = addPeriodBoxes();
    const QString code = fld::材料编号;
    ui::TableGrid* g = setGrid(
        &yeku_, {ui::Column(code, code).narrowable(8),
                 ui::Column::lookup(QStringLiteral("材料名称"), kmdmku_, code, fld::材料名称, code).narrowable(10),
                 ui::Column::lookup(QStringLiteral("规格型号"), kmdmku_, code, fld::规格, code).narrowable(10),
                 ui::Column::lookup(QStringLiteral("单位"), kmdmku_, code, fld::单位, code).narrowable(5),
                 figure("上月库存数量", "SYJZSL"), figure("上月库存金额", "SYJZJE"), figure("本月收入数量", "BYSRSL"),
                 figure("本月收入金额", "BYSRJE"), figure("本月消耗数量", "BYCKSL"), figure("本月消耗金额", "BYCKJE"),
                 figure("本月库存数量", "BYJZSL"), figure("本月库存金额", "BYJZJE"), figure("累计收入数量", "BNSRSL"),
                 figure("累计收入金额", "BNSRJE"), figure("累计消耗数量", "BNCKSL"), figure("累计消耗金额", "BNCKJE")});
    // The twelve figures in pairs under their period: each column as wide as its figures.
    for (int c = 4; c < 16; c += 2) g->setHeadingGroup(c, 2);
    g->setFrozenColumns(4);
    g->setRowHeights(25);

    ui::FilterBar* bar = filterBar();
    bar->addTextMode(QStringLiteral("材料简码"), QStringLiteral("材料简码"), QStringLiteral("jmBox"),
                     [this](const QString& t) -> ui::FilterBar::Filter { return balanceShortCodeFilter(yeku_, t); },
                     {.maxLength = 10});
    bar->addTextMode(QStringLiteral("材料编号"), QStringLiteral("材料编号"), QStringLiteral("codeBox"),
                     [this](const QString& t) -> ui::FilterBar::Filter { return balanceCodeFilter(yeku_, t); },
                     {.maxLength = 7});

    connect(boxes, &ui::YearMonthBoxes::periodAccepted, this, &BalanceQueryScreen::loadMonth);
    connect(this, &QueryScreen::exportRequested, this, &BalanceQueryScreen::exportShown);
}

void BalanceQueryScreen::loadMonth(const Period& p) {
    ops::Job j;
    j.yearText = p.yearText();
    j.monthText = p.monthText();
    if (runExportStep(QStringLiteral("queries.balance"), QStringLiteral("period"), dir_, yeku_, j))
        setTitle(balanceTitle(periodBoxes()->yearText(), periodBoxes()->monthText()));
    grid()->clearFilter();
    grid()->refresh();
    grid()->goFirst();
    ui::sendFocus(grid());
    ui::sendFocus(filterBar()->modeBox());
}

void BalanceQueryScreen::exportShown() {
    QString error;
    auto layout = bindExport(QStringLiteral("queries.balance"), yeku_, {{QStringLiteral("kmdmku"), &kmdmku_}}, &error);
    if (!layout) {
        ui::say(error, BoxKind::PlainOk);
        return;
    }
    runExport(*layout, yeku_, grid()->shownRows(), this);
}

void BalanceQueryScreen::closeTables() {
    // Before the rows go, because the filter was made over them. The grid is tested as it may not
    // be there.
    if (grid()) grid()->clearFilter();
    emptyWorkTable(yeku_);
    // Puts a memory table of the same fields in place of the one opened for sole use. The grid's
    // model keeps the address of yeku_, which stays the same, so it only needs telling that the
    // contents changed.
    yeku_ = Table(yeku_.fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
}

// --- detailed ledger query

LedgerQueryScreen::LedgerQueryScreen(QWidget* parent)
    : QueryScreen(QStringLiteral("明细帐查询"), parent), dir_(shell::session().appDir) {
    setObjectName(QStringLiteral("ledgerQuery"));
    setTitle(QStringLiteral("物资材料购消明细帐"));
    work_ = workTable(dir_, u"wzmxzku", &workOpen_);
    if (workOpen_) {
        QString error;
        work_.save(&error);
    }
    ledger_ = Table(work_.fieldDefs());
    kmdmku_ = ui::readTable(dir_, u"kmdmku", ui::Unreadable::Say);
    sgdwku_ = ui::readTable(dir_, u"sgdwku", ui::Unreadable::Say);

    ui::YearMonthBoxes* boxes = addPeriodBoxes();
    boxes->setMonthVisible(false);
    const QString code = fld::材料编号, team = fld::队伍编号;
    auto plain = [](const char* heading, const char* field) {
        return ui::Column(QString::fromUtf8(heading), QString::fromUtf8(field));
    };
    ui::TableGrid* g = setGrid(
        &ledger_, {plain("日期", "日期"), plain("料单编号", "料单编号"), plain("摘要", "摘要").narrowable(8),
                   plain("材料编号", "材料编号"),
                   ui::Column::lookup(QStringLiteral("材料名称"), kmdmku_, code, fld::材料名称, code).narrowable(8),
                   ui::Column::lookup(QStringLiteral("规格"), kmdmku_, code, fld::规格, code).narrowable(8),
                   ui::Column::lookup(QStringLiteral("单位"), kmdmku_, code, fld::单位, code).narrowable(5),
                   ui::Column::lookup(QStringLiteral("队伍名称"), sgdwku_, team, fld::队伍名称, team).narrowable(8),
                   plain("收支", "收支"), plain("单价", "单价"), plain("数量", "数量"), plain("金额", "金额").amount(),
                   plain("收料人", "收料人").narrowable(6), plain("发料人", "发料人").narrowable(6)});
    g->setRowHeights(25, 25);
    g->setEnabled(false);
    keepCursorInLastColumns(g, 12);

    using Filter = ui::FilterBar::Filter;
    ui::FilterBar* bar = filterBar();
    bar->addTextMode(QStringLiteral("材料简码"), QStringLiteral("简    码"), QStringLiteral("jmBox"),
                     [this](const QString& t) -> Filter { return ledger::shortCode(ledger_, t); }, {.maxLength = 10});
    QLineEdit* codeBox =
        bar->addTextMode(QStringLiteral("材料编号等于××"), QStringLiteral("请输材料编号"), QStringLiteral("codeBox"),
                         [this](const QString& t) -> Filter { return ledger::code(ledger_, t); }, {.maxLength = 7});
    bar->addTextMode(QStringLiteral("摘要中有××"), QStringLiteral("摘要中有"), QStringLiteral("summaryBox"),
                     [this](const QString& t) -> Filter { return ledger::summary(ledger_, t); });
    bar->addTextMode(QStringLiteral("数量等于××"), QStringLiteral("输入数量等于"), QStringLiteral("quantityBox"),
                     [this](const QString& t) -> Filter { return ledger::quantity(ledger_, t); },
                     {.fullStopIsPoint = true});
    auto [low, high] = bar->addRangeMode(
        QStringLiteral("数量大于等于××小于等于××"), QStringLiteral("数量大于"), QStringLiteral("lowBox"),
        QStringLiteral("highBox"),
        [this](const QString& a, const QString& b) -> Filter { return ledger::quantityRange(ledger_, a, b); },
        {.fullStopIsPoint = true});
    bar->addTextMode(QStringLiteral("金额等于"), QStringLiteral("金额等于"), QStringLiteral("amountBox"),
                     [this](const QString& t) -> Filter { return ledger::amount(ledger_, t); },
                     {.maxLength = 12, .fullStopIsPoint = true, .initialText = QStringLiteral("0")});
    bar->addTextMode(QStringLiteral("料单编号"), QStringLiteral("料单编号"), QStringLiteral("slipBox"),
                     [this](const QString& t) -> Filter { return ledger::slipNumber(ledger_, t); }, {.maxLength = 6});
    bar->addTextMode(QStringLiteral("队伍编号"), QStringLiteral("队伍编号"), QStringLiteral("teamBox"),
                     [this](const QString& t) -> Filter { return ledger::team(ledger_, t); }, {.maxLength = 2});
    bar->addDateMode(QStringLiteral("日期"), QStringLiteral("选择日期"), QStringLiteral("calendar"),
                     [this](const QDate& d) -> Filter { return ledger::day(ledger_, d); });
    bar->addTextMode(QStringLiteral("自定义条件"), QStringLiteral("自定义条件"), QStringLiteral("conditionBox"),
                     [this](const QString& t) -> Filter { return ledger::condition(ledger_, t, ui::messages()); },
                     {.maxLength = 100, .onEnterOnly = true});
    // After the short-code filter the drop-down takes the focus; after the others, the grid.
    bar->afterFilter = [this, bar](int mode) {
        showFirstColumns();
        ui::sendFocus(grid());
        if (mode == 0) ui::sendFocus(bar->modeBox());
    };

    ui::onEnter(codeBox, [boxes] {
        if (Period::yearValue(boxes->yearText()) < 2000) ui::sendFocus(boxes->yearBox());
    });
    ui::onEnter(high, [low = low] {
        if (textValue(low->text()).isNegative()) ui::sendFocus(low);
    });

    connect(boxes, &ui::YearMonthBoxes::yearLeft, this, &LedgerQueryScreen::loadYear);
    connect(this, &QueryScreen::exportRequested, this, &LedgerQueryScreen::exportShown);
}

void LedgerQueryScreen::loadYear(const QString& yearText) {
    ops::Job j;
    j.values.insert(QStringLiteral("year"), yearText);
    if (!runExportStep(QStringLiteral("queries.ledger"), QStringLiteral("year"), dir_, ledger_, j)) {
        ui::sendFocus(periodBoxes()->yearBox());
        return;
    }
    grid()->clearFilter();
    grid()->refresh();
    grid()->goFirst();
    // The date search opens on the year loaded (at the working month).
    if (auto* cal = findChild<QCalendarWidget*>(QStringLiteral("calendar"))) {
        const int m = Period::monthValue(shell::session().vyf);
        cal->setSelectedDate(QDate(Period::yearValue(yearText), m >= 1 && m <= 12 ? m : 1, 1));
    }
    showFirstColumns();
    setTitle(ledgerTitle(yearText));
    grid()->setEnabled(true);
    ui::sendFocus(filterBar()->modeBox());
}

void LedgerQueryScreen::showFirstColumns() {
    // The cursor is put on the receiver after the move that scrolled to it; the line's date,
    // slip, summary, code and name come back into view after that.
    QTimer::singleShot(0, grid(), [g = grid()] { g->horizontalScrollBar()->setValue(0); });
}

void LedgerQueryScreen::exportShown() {
    QString error;
    auto layout = bindExport(QStringLiteral("queries.ledger"), ledger_,
                             {{QStringLiteral("kmdmku"), &kmdmku_}, {QStringLiteral("sgdwku"), &sgdwku_}}, &error);
    if (!layout) {
        ui::say(error, BoxKind::PlainOk);
        return;
    }
    runExport(*layout, ledger_, grid()->shownRows(), this);
}

void LedgerQueryScreen::closeTables() {
    if (grid()) grid()->clearFilter();
    ledger_ = Table(ledger_.fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
    // Only a work file that was really opened is emptied and saved. Clearing workOpen_ at the end
    // keeps a second call from touching the file again.
    if (workOpen_) emptyWorkTable(work_);
    work_ = Table(work_.fieldDefs());
    workOpen_ = false;
}

namespace {
const shell::BarRegistration balanceBar{"queries.balance", [] { return new BalanceQueryScreen; }};
const shell::BarRegistration ledgerBar{"queries.ledger", [] { return new LedgerQueryScreen; }};

// Shots with a period loaded, as a clerk sees them after typing it: the working period, else
// the latest one the data folder has files for.
std::optional<Period> latestPeriod(const AppDir& dir, bool balance) {
    const QRegularExpression re(
        balance ? QStringLiteral("^(\\d{4})ye(\\d{1,2})\\.dbf$") : QStringLiteral("^(\\d{4})mxku\\.dbf$"),
        QRegularExpression::CaseInsensitiveOption);
    std::optional<Period> best;
    for (const QString& name : QDir(dir.data()).entryList(QDir::Files)) {
        const auto m = re.match(name);
        if (!m.hasMatch()) continue;
        const Period p{m.captured(1).toInt(), balance ? m.captured(2).toInt() : 12};
        if (!best || p.number() > best->number()) best = p;
    }
    return best;
}

const shell::ShotRegistration balanceShot{"queries.balance-loaded", [](shell::ShotContext& c) -> QWidget* {
                                              auto* s = new BalanceQueryScreen;
                                              s->open();
                                              auto p = s->periodBoxes()->period();
                                              if (!p || !fileExists(c.dir.data(), p->balanceFile()))
                                                  p = latestPeriod(c.dir, true);
                                              if (p) {
                                                  s->periodBoxes()->yearBox()->setText(p->yearText());
                                                  s->periodBoxes()->monthBox()->setText(p->monthText());
                                                  s->loadMonth(*p);
                                              }
                                              return s;
                                          }};
const shell::ShotRegistration ledgerShot{
    "queries.ledger-loaded", [](shell::ShotContext& c) -> QWidget* {
        auto* s = new LedgerQueryScreen;
        s->open();
        QString year = s->periodBoxes()->yearText().trimmed();
        if (year.isEmpty() || !fileExists(c.dir.data(), year + QStringLiteral("MXKU.DBF")))
            if (auto p = latestPeriod(c.dir, false)) year = p->yearText();
        s->periodBoxes()->yearBox()->setText(year);
        s->loadYear(year);
        return s;
    }};
} // namespace

} // namespace tess::queries
