// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/screens/runscreens.h"

#include "period/posting.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::period {

// Builds the screens that take a year and a month and run a batch job on them, then registers the
// posting and the summary one with the shell. The base constructor lays out the boxes, a status
// line and an Esc hint; both subclasses supply just their texts, a job and an object name. An
// accepted period passes through a zero-length timer to run, which hands the job the session's
// folder and a message sink tied to the status line.
PeriodRunScreen::PeriodRunScreen(const QString& caption, const QString& firstStatus, const QString& escLine, Job job,
                                 QWidget* parent)
    : ui::Screen(caption, parent), job_(std::move(job)) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(30, 24, 30, 20);
    lay->setSpacing(14);

    auto* row = new QHBoxLayout;
    auto* input = new QLabel(QStringLiteral("输入"), this);
    input->setObjectName(QStringLiteral("inputLabel"));
    boxes_ = new ui::YearMonthBoxes(this);
    row->addStretch();
    row->addWidget(input);
    row->addWidget(boxes_);
    row->addStretch();
    lay->addLayout(row);

    status_ = new QLabel(firstStatus, this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setMinimumWidth(320);
    lay->addWidget(status_);

    auto* esc = new QLabel(escLine, this);
    esc->setObjectName(QStringLiteral("escLine"));
    esc->setAlignment(Qt::AlignCenter);
    lay->addWidget(esc);

    setFocusProxy(boxes_->yearBox());
    connect(boxes_, &ui::YearMonthBoxes::escapePressed, this, &PeriodRunScreen::closeScreen);
    connect(boxes_, &ui::YearMonthBoxes::periodAccepted, this, [this](tess::Period p) {
        // Run after the focus move that accepted the month, never inside it.
        QTimer::singleShot(0, this, [this, p] { run(p); });
    });
}

void PeriodRunScreen::run(const Period& p) {
    // A period accepted while a job is still running is dropped, not queued. The closing test is
    // needed because the timer may fire after Esc has begun to close the screen.
    if (running_ || isClosing()) return;
    running_ = true;
    ui::StatusLineMessages sink(ui::messages(), status_);
    // The job's result is not used here: summariseMonth, for one, reports success and failure
    // alike through the sink, and the screen stays open either way.
    job_(shell::session().appDir, p, sink);
    running_ = false;
}

PostingScreen::PostingScreen(QWidget* parent)
    : PeriodRunScreen(QStringLiteral("登帐处理"), QStringLiteral("请输入要登帐的年月"), QStringLiteral("按ESC 退出"),
                      postAsked, parent) {
    setObjectName(QStringLiteral("postingScreen"));
}

SummaryScreen::SummaryScreen(QWidget* parent)
    : PeriodRunScreen(QStringLiteral("汇总处理"), QStringLiteral("输入汇总的年份、月份"),
                      QStringLiteral("按 ESC　退出!!!"), summariseMonth, parent) {
    setObjectName(QStringLiteral("summaryScreen"));
}

namespace {
// Namespace-scope constants, so both registrations happen during static initialisation, before any
// screen exists; each call of a lambda makes a new one.
const shell::BarRegistration postingBar{"period.posting", [] { return new PostingScreen; }};
const shell::BarRegistration summaryBar{"period.summary", [] { return new SummaryScreen; }};
} // namespace

} // namespace tess::period
