// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening balances (初始建帐) and the opening summary ledger (建立初次汇总帐): the file work of
// the two opening screens, over their working tables (yeku, hzku) and kmdmku. The screens ask
// the questions and show the messages; each step here is one plain function.

#include "store/period.h"
#include "store/table.h"
#include "store/worklog.h"

#include <QString>

namespace tess::period {

// --- 初始建帐 over yeku

// Fills the emptied working table for period p: from the month's balance file when it exists
// (`*fileExisted` set), else one row per code of kmdmku in code order.
bool loadOpeningBalances(Table& work, const Table& codes, const QString& dataDir, const Period& p, bool* fileExisted,
                         QString* error);
// "重新输入": every figure of the loaded balance file set to zero, rows in code order.
bool clearBalanceFigures(Table& work, QString* error);
// The question "结束" asks about a row whose closing quantity and amount disagree (one of
// them zero, the other not); empty when they agree.
QString balanceMismatchQuestion(const Table& work, const Table& codes, int row);
// The year's opening figures (NCYESL, NCYEJE) are the typed closing figures.
bool copyClosingToYearOpening(Table& work, QString* error);
// Rows without a code are dropped when the table is written.
void markRowsWithoutCode(Table& work);

// --- 建立初次汇总帐 over hzku

// Fills the emptied working table for period p from the month's summary file when it exists,
// else one row per code of kmdmku; in code order either way.
bool loadOpeningSummary(Table& work, const Table& codes, const QString& dataDir, const Period& p, QString* error);
// Rows without any quantity (month, year, cumulative) are no rows of the ledger; amounts are
// not looked at.
void markRowsWithoutQuantity(Table& work);

// --- both

// Puts the working table in code order (rows marked for removal are dropped).
bool orderByCode(Table& work, QString* error);
// Writes the working table (packed) byte for byte over the data file `name` (found without
// regard to case), then empties the working table; the unfinished work in `log` (if any) is
// finished then.
bool saveWorkOver(Table& work, const QString& dataDir, const QString& name, QString* error, WorkLog* log = nullptr);

// --- entry that did not reach "结束"
// The two screens (menu bar ids) and the question each asks when the period it is given was
// left unfinished.
inline const QString kBalanceScreen = QStringLiteral("period.openingBalance");
inline const QString kSummaryScreen = QStringLiteral("period.openingSummary");
inline const QString kResumeBalances = QStringLiteral("上次输入的材料余额未正常结束，是否恢复？");
inline const QString kResumeSummary = QStringLiteral("上次输入的材料汇总帐未正常结束，是否恢复？");
// The same when the period's file changed after that work began: taking it back would write
// over the newer file, so the question says so and 否 is preselected.
inline const QString kResumeBalancesChanged = QStringLiteral(
    "上次输入的材料余额未正常结束，但此后本月的余额文件已被改动（与那次输入开始时不同）。\n"
    "选“是”恢复上次的输入，结束时它将覆盖现在的文件；选“否”放弃上次未结束的输入。\n是否恢复？");
inline const QString kResumeSummaryChanged = QStringLiteral(
    "上次输入的材料汇总帐未正常结束，但此后本月的汇总帐文件已被改动（与那次输入开始时不同）。\n"
    "选“是”恢复上次的输入，结束时它将覆盖现在的文件；选“否”放弃上次未结束的输入。\n是否恢复？");
// Whether `screen` left the work on period p unfinished in `log`.
bool openingUnfinished(const WorkLog& log, const QString& screen, const Period& p);
// Takes that work back into the working table (rows, figures and delete marks as they
// stood), to go on with it; false with a message when it cannot be read.
bool resumeOpening(const WorkLog& log, const Period& p, Table& work, QString* error);

} // namespace tess::period
