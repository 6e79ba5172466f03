#pragma once
// Opening balances (初始建帐) and the opening summary ledger (建立初次汇总帐): the file work of
// the two opening screens, over their working tables (yeku, hzku) and kmdmku. The screens ask
// the questions and show the messages; each step here is one plain function.

#include "store/period.h"
#include "store/table.h"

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
// regard to case), then empties the working table.
bool saveWorkOver(Table& work, const QString& dataDir, const QString& name, QString* error);

} // namespace tess::period
