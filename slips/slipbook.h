// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The month's slips as plain functions over tables: loading a month slip file into the
// working slip table, the line rules that do not need a screen, writing the month back,
// and the printed form of a month (`tessaline slips`).

#include "store/appdir.h"
#include "store/fields.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"
#include "store/worklog.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace tess::slips {

// The slip tables' fields by their earlier short names; the same handles as store/fields.h,
// which the code uses (these remain for the tests written against them).
namespace f {
inline const QString& date = fld::日期;
inline const QString& slip = fld::料单编号;
inline const QString& summary = fld::摘要;
inline const QString& code = fld::材料编号;
inline const QString& team = fld::队伍编号;
inline const QString& direction = fld::收支;
inline const QString& price = fld::单价;
inline const QString& quantity = fld::数量;
inline const QString& amount = fld::金额;
inline const QString& receiver = fld::收料人;
inline const QString& issuer = fld::发料人;
inline const QString& supplier = fld::HYSBH;
inline const QString& shortCode = fld::JM;
} // namespace f

// The tables the slip screens work on: the working slip table, opened for one screen alone
// and emptied, and the code tables, shared (the quick-adds write new codes into them at once).
struct SlipTables {
    Table wzku, kmdmku, sgdwku, hysbmku;
};
// Opens them. A table that cannot be opened is left empty with its fields, and its message
// is added to `errors`; false when the working table itself could not be opened (nothing else
// is opened then). A missing code table still lets the slips be read and corrected.
bool openSlipTables(const AppDir& dir, SlipTables& into, QStringList* errors);

// The month slip file of a period, found without regard to case; empty when there is none.
QString monthSlipPath(const AppDir& dir, const Period& p);

// The message for the first field a slip table lacks of those every slip line has; empty
// when it has them all.
QString missingSlipField(const Table& t);

// Empties the working table and appends every line of the month slip file, in stored
// order (nothing when the month has no file). False with a message when the file is unreadable.
bool loadMonth(const AppDir& dir, const Period& p, Table& wzku, QString* error);

// The end of the slip screens: drops the lines whose amount is 0, whose code is empty or
// whose slip number is empty, removes every marked line for good and writes the working
// table over the month slip file (created when missing) in one atomic step. The entry's
// unfinished work in `log` (if any) is finished then.
bool finishMonth(const AppDir& dir, const Period& p, Table& wzku, QString* error, WorkLog* log = nullptr);

// --- entry that did not reach "结束"
// The two slip screens (menu bar ids). They share the working table and the month file, so
// either takes back what the other left unfinished.
inline const QString kEntryScreen = QStringLiteral("slips.entry");
inline const QString kAdjustScreen = QStringLiteral("slips.adjust");
inline const QString kResumeQuestion = QStringLiteral("上次录入的料单未正常结束，是否恢复？");
// The log of the working slip table's changes.
inline QString slipLogTable() { return QStringLiteral("wzku"); }
// Whether a slip screen left the entry of month p unfinished.
bool entryUnfinished(const WorkLog& log, const Period& p);
// Whether the month slip file changed (a restore, a copy from elsewhere) after that entry
// began; then the question says so, and 否 is preselected.
bool monthChangedSinceEntry(const AppDir& dir, const WorkLog& log, const Period& p);
inline const QString kResumeChangedQuestion = QStringLiteral(
    "上次录入的料单未正常结束，但此后本月的料单文件已被改动（与那次录入开始时不同）。\n"
    "选“是”恢复上次的录入，结束时它将覆盖现在的料单；选“否”打开现在的料单，放弃上次未结束的录入。\n"
    "是否恢复？");
// Fills the working table for month p, from the lines left unfinished when `resume`
// (with their delete marks), else from the month slip file as loadMonth does; then records
// every change of it for `screen` in `log`. False with a message when the lines could not be
// read; true with `warning` set when they are loaded but their changes cannot be recorded.
bool startMonth(const AppDir& dir, const Period& p, const QString& screen, bool resume, Table& wzku, WorkLog& log,
                QString* error, QString* warning);

// Direction as typed in the "收/支" cell: 1, a blank or 收 give 收; 2 or 支 give 支;
// anything else nullopt.
std::optional<QString> normaliseDirection(const QString& typed);

// price × quantity, rounded to the amount field's two decimals; nullopt when it does not fit.
std::optional<Decimal> lineAmount(const Decimal& price, const Decimal& quantity);

// The line rules of the slip screens.

// The message of an amount that price × quantity cannot give.
inline const QString kAmountTooLarge = QStringLiteral("金额超出范围：单价 × 数量太大，请检查单价和数量");

// Empty when price × quantity fits the amount field of `lines`; else the message that
// refuses the price or quantity typed.
QString amountRefusal(const Table& lines, const Decimal& price, const Decimal& quantity);
// Writes price × quantity into the line's amount; false with the message when it does not fit.
bool computeAmount(Table& lines, int row, QString* error);
// An amount typed on the adjustment screen has at most ten digits before the point.
bool typedAmountFits(const Decimal& amount);

// Whether one more digit typed at `cursor` into the figure `text` goes beyond `places`
// decimals, or beyond `wholeDigits` digits before the point (-1: no such limit).
bool digitRefused(const QString& text, int cursor, int places, int wholeDigits);

// A line needs its team before its direction.
bool teamMissing(const Table& lines, int row);

// The slip header every line of a slip carries.
struct SlipHeader {
    QDate date;
    QString slip, receiver, issuer, supplier;
};
void writeHeader(Table& lines, int row, const SlipHeader& h);
// New lines hold real zeros, not blanks, in their figures, as other dBase readers expect.
void zeroFigures(Table& lines, int row);
// A new line of slip `slip`: an issue (支) with zero figures.
void startLine(Table& lines, int row, const QString& slip);
// A line appended below `from` carries its summary, price, direction and header.
void carryLine(Table& lines, int row, int from);

// A line with quantity 0 and an amount can only be a price-difference adjustment.
bool isAdjustment(const Table& t, int row);

// Lines of one slip: slip numbers compared trimmed.
bool sameSlip(const Table& t, int row, const QString& slipNumber);

// Sum of the amounts of the given rows not marked for deletion, as the total label shows
// it ("37.50").
QString totalText(const Table& t, const std::vector<int>& rows);

// The slip date as the date display shows it: 2008年05月07日.
QString dateText(const QDate& d);

// The month's slips as text: per slip its header, its lines and its total, then the
// month's receipts and issues. Material names come from `materials` (may be null).
QStringList formatMonth(const Table& lines, const Table* materials, const Table* suppliers);

} // namespace tess::slips
