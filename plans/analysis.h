// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plans against what came in ("材料计划、进货量分析"): the design quantities of the plans up to
// a month, summed per material, against the cumulative receipts of the month balance file
// (total analysis) or the cumulative issues to one team of the month summary file (per team).

#ifndef Q_MOC_RUN
#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"
#endif

#include <QString>

#include <optional>

namespace tess::plans {

// The messages when the period file is missing (the period as typed, without blanks).
QString missingBalanceMessage(const Period& p);
QString missingSummaryMessage(const Period& p);

// Fills `cljhclku` (emptied first): one row per material code of the counted plan rows, in
// code order, with sjsl summed and nf, yf, jm from the code's first plan row in table order;
// then, for each row of `period` with a cumulative figure not 0 (`BNSRSL` of a balance file;
// `累计数量` of a summary file's issue rows "支" of team `team`), in file order, ljsrsl of the
// analysis row of the same code is set to that figure, or a row with that code alone is
// appended. A plan row counts when its period number is at most `upTo` and, with `team`, its
// dwbh equals the team. A short code wider than cljhclku's jm (an older plan table) is cut to
// it and counted in `shortCodesCut`. False with a message when a field is missing or a value
// does not fit.
bool analysePlans(const Table& cljhku, const Table& period, long long upTo, std::optional<int> team, Table& cljhclku,
                  QString* error, int* shortCodesCut = nullptr);

enum class Outcome { Done, Missing, Failed };

// The analysis for the period: data/<year>YE<month>.DBF without a
// team, data/<year>HZ<month>.DBF with one (month without leading zero, found whatever the
// letter case). Missing: the message (OK box), `cljhclku` untouched.
Outcome monthAnalysis(const AppDir& dir, const Period& p, std::optional<int> team, const Table& cljhku, Table& cljhclku,
                      Messages& messages);

} // namespace tess::plans
