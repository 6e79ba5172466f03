// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/screens/trialscreens.h"
#include "store/fields.h"

#include "ops/operation.h"
#include "queries/layouts.h"
#include "queries/screens/exportrun.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "shell/shots.h"
#include "slips/negativestock.h"
#include "slips/slipbook.h"
#include "slips/trialbalance.h"
#include "store/catalogue.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tess::queries {

namespace {
// Shows the slip lines that a trial balance leaves unmatched, for one month or over all slips, and
// exports the rows in view. The shared base holds the working table, the code tables and lines_,
// the table that grid, filters and export all read. Each screen prepares a job with job(), lets
// the declared operation fill the job's table and hands that to show(), which replaces the content
// of lines_. The month screen matches when its period boxes accept a month and can list negative
// stock instead; the other screen matches once, from the event loop.
ui::Column plain(const char* heading, const char* field) {
    return ui::Column(QString::fromUtf8(heading), QString::fromUtf8(field));
}
} // namespace

// The members are built in the order the class declares them, which this list relies on: dir_ must
// exist before work_ and the code tables, and work_ before lines_, which takes its fields.
TrialScreen::TrialScreen(bool byMonth, QWidget* parent)
    : QueryScreen(QStringLiteral("审核料单"), parent), dir_(shell::session().appDir), work_(dir_, u"wzku"),
      lines_(work_.fields()), kmdmku_(readCodeTable(dir_, u"kmdmku")), sgdwku_(readCodeTable(dir_, u"sgdwku")),
      byMonth_(byMonth) {
    // Stays null on the screen over all slips; addSlipLineFilters then leaves out the rules tied
    // to a period.
    ui::YearMonthBoxes* boxes = byMonth ? addPeriodBoxes() : nullptr;
    const QString code = fld::材料编号;
    // Name, specification and unit are not read from the slip lines but looked up in kmdmku_ by
    // material code.
    setGrid(&lines_, {plain("日期", "日期"), plain("料单编号", "料单编号"), plain("摘要", "摘要").narrowable(8),
                      plain("材料编号", "材料编号"),
                      ui::Column::lookup(QStringLiteral("材料名称"), kmdmku_, code, fld::材料名称, code).narrowable(8),
                      ui::Column::lookup(QStringLiteral("规格"), kmdmku_, code, fld::规格, code).narrowable(8),
                      ui::Column::lookup(QStringLiteral("单位"), kmdmku_, code, fld::单位, code).narrowable(5),
                      plain("单价", "单价"), plain("收支", "收支"), plain("数量", "数量"),
                      plain("金额", "金额").amount(), plain("队伍编号", "队伍编号"),
                      plain("收料人", "收料人").narrowable(6), plain("发料人", "发料人").narrowable(6)});
    // Every column in sight, the quantity and amount that do not balance whole: the texts give
    // up room to the figures.
    resize(1240, 640);
    addSlipLineFilters(this, lines_, boxes);
    connect(this, &QueryScreen::exportRequested, this, &TrialScreen::exportShown);
}

// Moves the result into lines_ itself, because the grid and the filters hold that table's address.
// Clearing the filter puts every new line in sight. The name hides QWidget::show() inside these
// classes.
void TrialScreen::show(Table unmatched) {
    lines_ = std::move(unmatched);
    grid()->clearFilter();
    grid()->tableModel()->tableChanged();
    grid()->refresh();
    grid()->goFirst();
}

// Exports the rows the grid shows, so a filter in force narrows the export too. The layout is
// bound to lines_ and the code tables.
void TrialScreen::exportShown() {
    QString error;
    auto layout = bindLayout(byMonth_ ? Layout::AuditByMonth : Layout::AuditAllMonths, lines_,
                             {{QStringLiteral("kmdmku"), &kmdmku_}, {QStringLiteral("sgdwku"), &sgdwku_}}, &error);
    if (!layout) {
        ui::say(error, BoxKind::PlainOk);
        return;
    }
    runExport(*layout, lines_, grid()->shownRows(), this);
}

// The grid may not exist yet or any more, hence the checks. The filter goes first, then the rows,
// and the grid is told before the working file is emptied and let go.
void TrialScreen::closeTables() {
    if (grid()) grid()->clearFilter();
    lines_ = Table(lines_.fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
    work_.release();
}

TrialMonthScreen::TrialMonthScreen(QWidget* parent) : TrialScreen(true, parent) {
    setObjectName(QStringLiteral("trialMonth"));
    setTitle(slips::trialMonthStartHeading());
    // Not null here, since the base was built with byMonth true.
    ui::YearMonthBoxes* boxes = periodBoxes();
    connect(boxes, &ui::YearMonthBoxes::periodAccepted, this, &TrialMonthScreen::match);
    // Tab leaves the month for the drop-down, whose rule then judges the month.
    setTabOrder(boxes->monthBox(), filterBar()->modeBox());
    ui::onEnter(filterBar()->modeBox(), [boxes] {
        const int m = Period::monthValue(boxes->monthText());
        if (m < 1 || m > 12) ui::sendFocus(boxes->monthBox());
    });
    auto* negative = new QPushButton(QStringLiteral("列出负库存"), filterBar());
    negative->setObjectName(QStringLiteral("negativeStockButton"));
    negative->setAutoDefault(true);
    filterBar()->addMode(QStringLiteral("负库存"), QStringLiteral("负库存"), {negative}, negative);
    connect(negative, &QPushButton::clicked, this, &TrialMonthScreen::listNegativeStock);
}

// Works from the texts now in the boxes, whether or not a month was matched before. The lines on
// screen stay as they are until the new table is complete.
void TrialMonthScreen::listNegativeStock() {
    ui::YearMonthBoxes* boxes = periodBoxes();
    const auto p = Period::fromBoxes(boxes->yearText(), boxes->monthText());
    // Set beforehand because monthShortfalls is not called when the boxes make no period, and this
    // text is then the one shown.
    QString error = boxes->yearText() + QStringLiteral("年") + boxes->monthText() + QStringLiteral("月物资库不存在!!!");
    const auto month = p ? slips::monthShortfalls(dir_, *p, &error) : std::nullopt;
    if (!month) {
        ui::say(error, BoxKind::PlainOk);
        // The focus goes back to the year only when the period is at fault or has no slip file;
        // after another failure it stays.
        if (!p || slips::monthSlipPath(dir_, *p).isEmpty()) ui::sendFocus(boxes->yearBox());
        return;
    }
    std::vector<int> rows;
    for (const slips::Shortfall& s : month->found) rows.push_back(s.row);
    // The picked rows are copied into a table with the fields of lines_, which the grid columns
    // and filters expect.
    Table shown(lines_.fieldDefs());
    if (!shown.appendFrom(month->lines.picked(rows), &error)) {
        ui::say(error, BoxKind::PlainOk);
        return;
    }
    show(std::move(shown));
    setTitle(boxes->yearText() + QStringLiteral(" 年") + boxes->monthText() + QStringLiteral("月负库存料单"));
    filterBar()->setPrompt(QStringLiteral("负库存 %1 种").arg(rows.size()));
    // Comes last, so that the emptied grid and the new title already stand behind the message.
    if (rows.empty()) ui::say(QStringLiteral("%1年%2月没有负库存").arg(p->year).arg(p->month), BoxKind::PlainOk);
}

// Each run starts with an empty result table; the caller adds the inputs its operation needs.
ops::Job TrialScreen::job() const {
    ops::Job j;
    j.dir = dir_;
    j.messages = &ui::messages();
    j.table = Table(lines_.fieldDefs());
    return j;
}

// The operation judges the typed texts, so both boxes must be filled before this is called. When
// the step is not done, the old lines and title remain and the focus returns to the year.
void TrialMonthScreen::match(const Period& p) {
    ui::YearMonthBoxes* boxes = periodBoxes();
    ops::Job j = job();
    j.yearText = boxes->yearText();
    j.monthText = boxes->monthText();
    if (!ops::runStep(*ops::find(QStringLiteral("slips.trial.month")), QStringLiteral("period"), j).done) {
        ui::sendFocus(boxes->yearBox());
        return;
    }
    (void)p;
    show(std::move(j.table));
    setTitle(slips::trialMonthHeading(j.typedPeriod()));
}

TrialAllScreen::TrialAllScreen(QWidget* parent, std::optional<Period> today) : TrialScreen(false, parent) {
    setObjectName(QStringLiteral("trialAll"));
    const QDate now = QDate::currentDate();
    today_ = today.value_or(Period{now.year(), now.month()});
    setTitle(slips::trialAllRunningHeading());
    // The heading is seen while the matching runs.
    QTimer::singleShot(0, this, &TrialAllScreen::matchAll);
}

// Reached from the constructor's timer and by direct call; done_ lets only the first of them run
// the matching.
void TrialAllScreen::matchAll() {
    if (done_) return;
    done_ = true;
    // Override cursors stack, so this one needs exactly one restore, and nothing may return in
    // between.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ops::Job j = job();
    j.values.insert(QStringLiteral("today"), QStringLiteral("%1-%2").arg(today_.year).arg(today_.month));
    ops::runStep(*ops::find(QStringLiteral("slips.trial.all")), QStringLiteral("today"), j);
    QApplication::restoreOverrideCursor();
    show(std::move(j.table));
    setTitle(slips::trialAllHeading());
}

namespace {
// These objects are built at program start, before there is a QApplication, so they hand over
// functions that create the screens rather than the screens themselves.
const shell::BarRegistration monthBar{"slips.trial.month", [] { return new TrialMonthScreen; }};
const shell::BarRegistration allBar{"slips.trial.all", [] { return new TrialAllScreen; }};

const shell::ShotRegistration monthShot{"slips.trial.month-matched", [](shell::ShotContext& c) -> QWidget* {
                                            auto* s = new TrialMonthScreen;
                                            s->open();
                                            if (auto p = latestMonth(c.dir, QStringLiteral("WZ"))) {
                                                // match() reads the boxes and not its argument, so
                                                // they are filled first. Without any slip file the
                                                // screen is returned unmatched.
                                                s->periodBoxes()->yearBox()->setText(p->yearText());
                                                s->periodBoxes()->monthBox()->setText(p->monthText());
                                                s->match(*p);
                                            }
                                            return s;
                                        }};
const shell::ShotRegistration allShot{"slips.trial.all-matched", [](shell::ShotContext&) -> QWidget* {
                                          auto* s = new TrialAllScreen;
                                          s->open();
                                          // Called directly so that the lines are there at once;
                                          // the timer's later call finds done_ set.
                                          s->matchAll();
                                          return s;
                                      }};
} // namespace

} // namespace tess::queries
