// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The printed slip: one slip of the month's working table split into pages of ten lines, its
// total in figures and in Chinese capital numerals, and its layout bound to the lines.

#ifndef Q_MOC_RUN
#include "platform/report/report.h"
#include "store/appdir.h"
#include "store/period.h"
#include "store/table.h"
#endif

#include <QString>

#include <memory>
#include <vector>

namespace tess::slips {

// The amount in Chinese capital numerals: 1005.30 → 壹仟零伍元叁角整, 0 → 整. A negative
// amount is written as 负 and the words of its size.
QString amountInWords(const Decimal& amount);

constexpr int kSlipLinesPerPage = 10;

struct SlipPrint {
    std::vector<int> rows; // the slip's lines in `wzku`, filler lines included, in order
    int lines = 0;         // lines counted before filler lines were added
    Decimal total;         // HJXX
    QString words;         // HJDX
};

// Loads the month's slip file into `wzku` (emptied first); a missing file leaves it empty.
// False only when the file cannot be read.
bool loadSlipMonth(const AppDir& dir, const Period& p, Table& wzku, QString* error);

// Prepares slip `slipText` (trimmed) in `wzku`: totals its amounts, numbers its pages of ten lines
// in `fz`, and appends blank lines of the slip so the last page has ten. `dyldyh` becomes the
// page count; a slip without lines leaves it as it was and gets total 0, words "整".
bool prepareSlip(Table& wzku, const QString& slipText, SlipPrint* print, int* dyldyh, QString* error);

// year + "年   " + month + "月 ", as typed.
QString slipPeriodText(const Period& p);

// The built-in slip layout dyld1: the slip's lines with the material's name from kmdmku, ten to a
// page, SJ, HJXX and HJDX.
report::Layout slipLayout();

// The slip layout (or the office's file of it in `appDir`) over the prepared slip; a slip without
// lines prints its one empty form. `sj`: slipPeriodText().
std::unique_ptr<report::Report> slipReport(const QString& appDir, const QString& vdwmc, const Table& wzku,
                                           const Table& kmdmku, const SlipPrint& slip, const QString& slipText,
                                           const QString& sj, int dyldyh, QString* warning, QString* error);

} // namespace tess::slips
