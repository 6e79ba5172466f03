// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trial balance screens "审核料单": by month and over all slips.

#include "queries/screens/slipfilters.h"
#include "store/period.h"

#ifndef Q_MOC_RUN
#include "ops/operation.h"
#endif

#include <QDate>

namespace tess::queries {

class TrialScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    const Table& lines() const { return lines_; }

protected:
    TrialScreen(bool byMonth, QWidget* parent);
    void closeTables() override;
    void show(Table unmatched);
    // A run of the declared trial over this screen's folder and a table of its lines' fields.
    ops::Job job() const;

    AppDir dir_;
    WorkTable work_; // wzku, held and emptied while the screen is open
    Table lines_;    // the unmatched lines shown
    Table kmdmku_;
    Table sgdwku_;

private:
    void exportShown();
    bool byMonth_;
};

class TrialMonthScreen : public TrialScreen {
    Q_OBJECT
public:
    explicit TrialMonthScreen(QWidget* parent = nullptr);
    // What leaving the month box with a month 1 to 12 does.
    void match(const Period& p);
    // The mode "负库存": the month's issue lines after which a material's stock is below
    // nothing (the first such line of each material), in place of the unmatched lines.
    void listNegativeStock();
};

class TrialAllScreen : public TrialScreen {
    Q_OBJECT
public:
    // Matches all slips once it is shown; `today` stands in for the calendar's month.
    explicit TrialAllScreen(QWidget* parent = nullptr, std::optional<Period> today = std::nullopt);
    void matchAll();

private:
    Period today_;
    bool done_ = false;
};

} // namespace tess::queries
