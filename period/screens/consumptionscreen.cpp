// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/screens/consumptionscreen.h"

#include "ops/operation.h"
#include "period/consumption.h"
#include "queries/layouts.h"
#include "queries/screens/chartwindow.h"
#include "queries/screens/exportrun.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "ui/readtable.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::period {

// Computes a month's material consumption into the wzbb table and hands the result to a workbook
// export or a chart window. The constructor opens the tables and wires the controls; an accepted
// period reaches compute, which fills and saves wzbb and records the month, team column count and
// title texts. exportReport works from that recorded state, so it needs a successful computation
// first, while openCharts can fall back on the period in the boxes.
ConsumptionScreen::ConsumptionScreen(QWidget* parent)
    : ui::Screen(QStringLiteral("统计消耗报表"), parent), dir_(shell::session().appDir) {
    setObjectName(QStringLiteral("consumptionScreen"));
    QString error;
    const QString path = catalogue::pathOf(dir_, u"wzbb");
    std::optional<Table> held = Table::open(path, OpenMode::Exclusive, &error);
    // Creation is tried only when no wzbb.dbf exists, so a file that is present but cannot be
    // opened is not replaced by an empty one.
    if (!held && !fileExists(dir_.root(), QStringLiteral("wzbb.dbf")) &&
        Table::create(path, catalogue::find(u"wzbb")->fields, &error))
        held = Table::open(path, OpenMode::Exclusive, &error);
    if (held)
        wzbb_ = std::move(*held);
    else {
        ui::say(error);
        wzbb_ = catalogue::blank(u"wzbb");
    }
    kmdmku_ = ui::readTable(dir_, u"kmdmku", ui::Unreadable::Silent);
    sgdwku_ = ui::readTable(dir_, u"sgdwku", ui::Unreadable::Silent);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(30, 24, 30, 20);
    lay->setSpacing(16);
    status_ = new QLabel(QStringLiteral("统计消耗报表"), this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setMinimumWidth(360);
    QFont f = status_->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    status_->setFont(f);
    lay->addWidget(status_);

    auto* row = new QHBoxLayout;
    boxes_ = new ui::YearMonthBoxes(this);
    boxes_->setYearTested(false); // no year test here: a year without files says so
    row->addStretch();
    row->addWidget(boxes_);
    row->addStretch();
    lay->addLayout(row);

    auto* buttons = new QHBoxLayout;
    auto* exportButton = new QPushButton(QStringLiteral("输出报表到EXCEL"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    auto* charts = new QPushButton(QStringLiteral("图表"), this);
    charts->setObjectName(QStringLiteral("chartsButton"));
    charts->setToolTip(QStringLiteral("本月各队领料、全年分类出库与收支对比的图表"));
    auto* end = new QPushButton(QStringLiteral("结束"), this);
    end->setObjectName(QStringLiteral("endButton"));
    for (QPushButton* b : {exportButton, charts, end}) {
        // In a dialog, an auto-default button can answer Enter pressed in another field; with this
        // off, Enter in the year or month box does not start an export.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);

    setFocusProxy(boxes_->yearBox());
    // No Esc handling: "结束" is the way out.
    connect(boxes_, &ui::YearMonthBoxes::periodAccepted, this, [this](tess::Period p) {
        // Run after the focus move that accepted the month, never inside it.
        QTimer::singleShot(0, this, [this, p] { compute(p); });
    });
    connect(exportButton, &QPushButton::clicked, this, &ConsumptionScreen::exportReport);
    connect(charts, &QPushButton::clicked, this, &ConsumptionScreen::openCharts);
    connect(end, &QPushButton::clicked, this, &ConsumptionScreen::closeScreen);
}

void ConsumptionScreen::compute(const Period& p) {
    // A period arriving while a step is still running is dropped, not queued, so two runs never
    // fill wzbb_ at once.
    if (running_ || isClosing()) return;
    running_ = true;
    ui::StatusLineMessages sink(ui::messages(), status_);
    ops::Job j;
    j.dir = dir_;
    j.messages = &sink;
    // The step gets a pointer to the screen's own table and fills it in place.
    j.into = &wzbb_;
    j.yearText = p.yearText();
    j.monthText = p.monthText();
    ops::runStep(*ops::find(QStringLiteral("period.report")), QStringLiteral("period"), j);
    // Nothing computed when a month's file could not be read.
    if (const auto* computed = std::any_cast<ConsumptionReport>(&j.prepared)) {
        const ConsumptionReport& r = *computed;
        if (r.outcome != ConsumptionOutcome::NoBalance) {
            QString error;
            if (!wzbb_.path().isEmpty() && !wzbb_.save(&error)) ui::say(error);
            // This is the gate for exportReport. If May is exportable and June then is not,
            // computed_ becomes empty and the export asks for a period instead of writing. A
            // failed save does not close the gate, since the export reads the table in memory.
            computed_ = r.exportable() ? std::optional<Period>(p) : std::nullopt;
            teamColumns_ = r.teamColumns;
            // The texts are copied now so that later typing in the boxes cannot change the title
            // of a report already computed.
            yearText_ = boxes_->yearText();
            monthText_ = boxes_->monthText();
        }
    }
    // There is no early return between the guard and this line; adding one would leave the screen
    // ignoring every later period.
    running_ = false;
}

void ConsumptionScreen::exportReport() {
    if (!computed_) {
        ui::say(QStringLiteral("请先输入要统计的年月"));
        return;
    }
    QString error;
    auto layout = queries::consumptionLayout(wzbb_, kmdmku_, sgdwku_, teamColumns_,
                                             consumptionTitle(yearText_, monthText_, shell::session().vdwmc), &error);
    if (!layout) {
        ui::say(error, BoxKind::PlainOk);
        return;
    }
    queries::runExport(*layout, wzbb_, queries::allRows(wzbb_), this);
}

void ConsumptionScreen::openCharts() {
    // The month last computed, else the one in the boxes.
    const std::optional<Period> p = computed_ ? computed_ : boxes_->period();
    queries::ChartRequest r;
    r.kind = queries::ChartKind::TeamIssues;
    // With no computed month and no valid period in the boxes, year and month both go out as 0.
    r.year = p ? p->year : 0;
    r.month = p ? p->month : 0;
    queries::openConsumptionCharts(this, dir_, r);
}

void ConsumptionScreen::closeTables() {
    // wzbb keeps the last report: it is emptied when the next computation starts.
    wzbb_ = Table(wzbb_.fieldDefs());
    kmdmku_ = Table();
    sgdwku_ = Table();
}

namespace {
// The lambda delays construction until the screen is asked for, because the constructor reads the
// session's directory and opens tables, which must not happen during static initialization.
const shell::BarRegistration reportBar{"period.report", [] { return new ConsumptionScreen; }};
} // namespace

} // namespace tess::period
