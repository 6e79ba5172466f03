// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plan rows (cljhku): one material's design quantity, filed under a year, a month, a team
// number and a plan number. The four together name one plan; the entry grid shows one plan
// at a time and every row added to it is stamped with the four values.

#ifndef Q_MOC_RUN
#include "store/period.h"
#include "store/table.h"
#endif

#include <QString>

#include <vector>

namespace tess::plans {

struct PlanSelection {
    QString nf;   // the year box's text without blanks
    QString yf;   // the month's number without leading zero ("03" files under "3")
    int dwbh = 0; // the team number box
    QString jhbh; // the plan number box's text trimmed at both ends

    static PlanSelection of(const Period& p, int team, const QString& planNo);
    // A row belongs to the plan when year, month and plan number equal the selection's (texts
    // trimmed, equal and not empty) and its team number equals the selection's.
    bool holds(const Table& cljhku, int row) const;
};

// The rows of the plan, in table order, marked ones skipped. When none and the plan is named
// (year and plan number not empty), one empty row stamped with the plan is appended and is the
// only row returned; with an empty plan number nothing matches and nothing is appended.
std::vector<int> openPlan(Table& cljhku, const PlanSelection& plan, QString* error);

// Files a row under the plan: nf, yf, dwbh and jhbh.
bool stampRow(Table& cljhku, int row, const PlanSelection& plan, QString* error);

// Copies the material's short code from the material table into the row's jm (blank when
// the code is not there).
bool copyShortCode(Table& cljhku, int row, const Table& kmdmku, QString* error);

// Rows that hold a design quantity or a remark but no material code, in table order: "结束"
// would drop them or keep a line nothing can find, so the clerk is told first.
std::vector<int> uncodedLines(const Table& cljhku);

// Ending the screen: every row of the whole table whose design quantity is zero or empty goes
// for good, with whatever was marked before.
bool purgePlans(Table& cljhku, QString* error);

} // namespace tess::plans
