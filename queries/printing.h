// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The print tables of the printed ledgers, filled by plain functions over tables. The tables are scratch: they are
// built in memory for one print and never written back over a file of the application or data folder.

#ifndef Q_MOC_RUN
#include "platform/report/report.h"
#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"
#endif

#include <QString>

#include <memory>
#include <vector>

namespace tess::queries::printing {

// --- detail ledger (dymxzku)

enum class Outcome {
    Built,   // the print table holds the new lines
    Skipped, // a rule sent the cursor back without a message (month outside 1 … 12)
    Stopped, // a message said why; the print table keeps what it held
};

// The month must be 1 … 12, and the month balance file and the year detail file must exist.
// Each missing file reports its own message (kind 6): year + "年" + month + "月材料汇总台帐不存在!",
// year + "年明细帐不存在!"; both checks run.
Outcome checkLedgerFiles(const AppDir& dir, const QString& yearText, const QString& monthText, Messages& messages);

// One material's ledger into `dymxzku` (emptied first): brought forward, each month's detail
// lines followed by its month total and accumulated lines, and for December the carried line.
// Reports "材料编号<code>科目库中不存在" or "此材料上年已结平" and leaves `dymxzku` as it was.
Outcome buildMaterialLedger(const AppDir& dir, const QString& yearText, const QString& monthText,
                            const QString& codeText, Table& dymxzku, Messages& messages);

// Every material with accumulated movements or a closing balance in the chosen month, in code
// order, each with the lines above (the detail lines in the year file's stored order).
Outcome buildWholeLedger(const AppDir& dir, const QString& yearText, const QString& monthText, Table& dymxzku,
                         Messages& messages);

// The lines buildWholeLedger makes, a few materials at a time, from the year detail read in place:
// what a print of every material needs in memory is a number per detail line, not the lines.
// Null when the files are missing (Skipped) or cannot be read (Stopped, with the message said).
std::unique_ptr<report::RowSource> wholeLedgerLines(const AppDir& dir, const QString& yearText,
                                                    const QString& monthText, Messages& messages,
                                                    Outcome* outcome = nullptr);

// --- summary ledger (yeku) and team usage (hzku)

// The month's code tree into `yeku` (emptied first), the short code left empty. A missing
// month file reports "本月材料汇总帐台不存在!" (kind 6).
Outcome buildSummaryLedger(const AppDir& dir, const QString& yearText, const QString& monthText, Table& yeku,
                           Messages& messages);
// year + " 年" + month + " 月 材料汇总台帐", both trimmed.
QString summaryTitle(const QString& yearText, const QString& monthText);

// The team's rows of `data/<year>HZ<month>.dbf` into `hzku` (emptied first). A missing file
// reports "本月没进行汇总!" (kind 6). In every case `teamName` becomes the name of the team with
// that number (trimmed; empty when there is none).
Outcome buildTeamUsage(const AppDir& dir, const QString& yearText, const QString& monthText, const QString& teamText,
                       Table& hzku, QString* teamName, Messages& messages);
// year + " 年" + month + " 月" + team name + "材料用量统计表".
QString teamUsageTitle(const QString& yearText, const QString& monthText, const QString& teamName);

} // namespace tess::queries::printing
