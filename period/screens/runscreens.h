// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The posting screen "登帐处理" and the team summary screen "汇总处理": a year and a month,
// a status line, and the month's batch job run when the cursor leaves the month box. Both
// stay open for further months and close only by Esc in either box.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "ui/screen.h"

#include <functional>

class QLabel;

namespace tess::ui {
class YearMonthBoxes;
}

namespace tess::period {

class PeriodRunScreen : public ui::Screen {
    Q_OBJECT
public:
    using Job = std::function<bool(const AppDir&, const Period&, Messages&)>;
    PeriodRunScreen(const QString& caption, const QString& firstStatus, const QString& escLine, Job job,
                    QWidget* parent = nullptr);

    QLabel* statusLine() const { return status_; } // objectName "statusLine"
    ui::YearMonthBoxes* boxes() const { return boxes_; }

private:
    void run(const Period& p);

    Job job_;
    ui::YearMonthBoxes* boxes_;
    QLabel* status_;
    bool running_ = false;
};

// "登帐处理": postMonth.
class PostingScreen : public PeriodRunScreen {
    Q_OBJECT
public:
    explicit PostingScreen(QWidget* parent = nullptr);
};

// "汇总处理": summariseMonth.
class SummaryScreen : public PeriodRunScreen {
    Q_OBJECT
public:
    explicit SummaryScreen(QWidget* parent = nullptr);
};

} // namespace tess::period
