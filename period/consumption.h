// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The consumption report (统计消耗报表): one month's stock, receipts, issues per construction
// team and closing stock, one row per material, computed into the report table wzbb and
// written to a workbook. The screen holds wzbb open and calls computeConsumption(); the
// command line opens the folder's files through consumeMonth().

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"

#include <optional>

namespace tess::queries {
struct ExportResult;
}

namespace tess::period {

inline QString noBalanceMessage() { return QStringLiteral("本月材料汇总台帐不存在"); }
inline QString noSlipsMessage() { return QStringLiteral("本月物资库文件不存在"); }
inline QString countingStatus() { return QStringLiteral("正在进行统计处理......"); }
inline QString countedStatus() { return QStringLiteral("统计结束可以输出报表......"); }

enum class ConsumptionOutcome {
    Done,         // wzbb holds the report; rows whose figures are all 0 are marked
    NoBalance,    // nothing computed, wzbb untouched
    NoSlips,      // wzbb holds the balance rows without team figures
    TooManyTeams, // more teams drew materials than wzbb has column pairs: wzbb emptied
    Failed,       // a file could not be read or a figure did not fit (said in a message)
};

struct ConsumptionReport {
    ConsumptionOutcome outcome = ConsumptionOutcome::Failed;
    int teamColumns = 0; // DWSL: team column pairs in use
    int rows = 0;        // rows of wzbb
    int marked = 0;      // of them marked as all zero
    bool exportable() const { return outcome == ConsumptionOutcome::Done || outcome == ConsumptionOutcome::NoSlips; }
};

// Team column pairs a report table provides: SLi, JEi and DWBHi for i = 1, 2, … without a gap.
int teamCapacity(const Table& wzbb);

// The computation over tables: `balance` is the month balance file (nullptr: it does not
// exist), `slips` the month slip file (nullptr: it does not exist); `wzbb` is emptied and
// filled (it needs exclusive use or to be in memory). Messages and status lines go to `messages`.
ConsumptionReport computeConsumption(const Table* balance, const Table* slips, Table& wzbb, Messages& messages);

// A month's balance and slip files, each nullopt when the data folder has none (the slips are
// not read without a balance); nullopt when one could not be read (said in a message).
struct ConsumptionMonth {
    std::optional<Table> balance, slips;
};
std::optional<ConsumptionMonth> readConsumptionMonth(const AppDir& dir, const Period& p, Messages& messages);
ConsumptionReport computeConsumption(const ConsumptionMonth& month, Table& wzbb, Messages& messages);

// The same over an application folder: the month's files of the data folder into the
// folder's wzbb, which is saved (in every outcome that changed it).
ConsumptionReport consumeMonth(const AppDir& dir, const Period& p, Messages& messages);

// Row 1 of the sheet: year and month as typed (trimmed), the organisation's name.
QString consumptionTitle(const QString& yearText, const QString& monthText, const QString& organisation);

// Writes wzbb (rows marked all zero skipped) as the report's workbook at `path`: the title row,
// the heading rows with the teams' names (from sgdwku), data rows from row 4, zeros blank.
bool writeConsumptionWorkbook(const Table& wzbb, int teamColumns, const Table& kmdmku, const Table& sgdwku,
                              const QString& title, const QString& path, QString* error,
                              queries::ExportResult* result = nullptr);

} // namespace tess::period
