// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The team usage query's logic: one month's team summary, shown in the order of material code
// and team number, narrowed by team and material code prefix together.

#ifndef Q_MOC_RUN
#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"
#endif

#include <QString>

#include <optional>
#include <vector>

namespace tess::queries {

// Loads `data/<year>HZ<month>.dbf` into `hzku` (its rows replaced, stored order kept). A
// missing file, and so any month outside 1 to 12, reports "本月没有进行汇总!" (kind 6) and
// leaves `hzku` as it was.
bool loadTeamUsageMonth(const AppDir& dir, const Period& p, Table& hzku, Messages& messages);

// The rows in the order shown: material code, then team number (team 2 before team 10); rows
// of one code and team keep their stored order.
std::vector<int> teamUsageOrder(const Table& hzku);

// Team box value 0 (or empty): any team, else that team; material box empty: any material,
// else the code (trimmed) begins with the typed text (trimmed).
RowPredicate teamUsageFilter(const Table& hzku, const QString& teamText, const QString& codeText);

// The name of the team whose number is the value of the text; empty when none has it.
QString teamName(const Table& sgdwku, const QString& teamText);

QString teamUsageTitle(const Period& p); // "2025 年 3 月队伍领料情况一览表"
QString teamUsageFilteredTitle(const Period& p, const QString& team);

} // namespace tess::queries
