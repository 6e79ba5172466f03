// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bringing an office's workbook in: the opening balances of a month (its balance file, as the
// opening balance screen writes it) or a month's slips (lines of its slip file, as the slip
// entry screen writes them), from .xlsx, .xls or .csv (UTF-8 or GBK).
//
// The columns are matched to fields by their headings and may be reassigned. The whole sheet
// is checked first (planImport): every row that cannot be stored is named by its sheet row
// number with the reason; nothing is written while any row is refused. Then commitImport
// asks about a month that already has data, keeps a snapshot and writes the month's file
// (and the codes added to kmdmku) as one commit.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tess::maintenance {

enum class ImportKind { Opening, Slips };

// What a column of the sheet is taken as.
enum class SheetField {
    None, // not imported
    Code,
    Name,
    Spec,
    Unit,
    ShortCode,
    Quantity,
    Price,
    Amount,
    Direction,
    Team,
    Date,
    Slip,
    Summary,
    Receiver,
    Issuer,
    Supplier,
};

// The field's name as the preview shows it and --map takes it ("材料编号", "数量", …; "不导入").
QString sheetFieldName(SheetField f);
// The fields an import of this kind takes, in the order a column's choice offers them
// (None first).
std::vector<SheetField> sheetFields(ImportKind kind);
// A heading as it is matched: trimmed, full-width letters, digits and signs as half-width,
// blanks inside dropped, letters in lower case.
QString normalHeading(const QString& heading);
// The field a heading names for this kind of import; None when it names none.
SheetField fieldOfHeading(const QString& heading, ImportKind kind);

struct ColumnChoice {
    QString heading; // as matched (normalHeading)
    SheetField field = SheetField::None;
};
// "HEADING=FIELD,…" (FIELD a field's name or another heading of it, or "不导入"/"-");
// false with a message in Chinese when a part cannot be read.
bool parseMap(const QString& text, ImportKind kind, std::vector<ColumnChoice>* out, QString* error);

struct ImportRequest {
    ImportKind kind = ImportKind::Slips;
    QString path;
    Period period;
    std::vector<ColumnChoice> map; // before the headings' own matching
    bool addCodes = false;         // unknown codes go into kmdmku from the sheet's name, spec, unit
};

struct Refusal {
    int row = 0; // the sheet's own row number
    QString reason;
};

struct ImportPlan {
    ImportKind kind = ImportKind::Slips;
    Period period;
    QString sheetName;  // the file's name
    int headingRow = 0; // the sheet row that holds the headings
    QStringList headings;
    std::vector<SheetField> columns; // what each column is taken as
    // The rows as they will be stored, in the target file's structure, and each one's sheet row.
    Table rows;
    std::vector<int> sheetRows;
    Table newCodes; // kmdmku rows to add
    std::vector<Refusal> refusals;
    QStringList unknownCodes; // codes not in kmdmku, once each, in sheet order
    QString targetPath;       // the month's file, whether or not it exists
    bool targetExists = false;
    int existingRows = 0; // live rows of the month's file
    int dataRows = 0;     // rows of the sheet below the headings that are not empty

    bool fits() const { return refusals.empty(); }
};

// Reads the whole sheet and checks every row against the folder. False with a message when
// the sheet as a whole cannot be used (unreadable, no heading row, a needed column missing,
// no row to import); the rows that cannot be stored are in plan->refusals.
bool planImport(const AppDir& dir, const ImportRequest& request, ImportPlan* plan, QString* error);

// The preview as text: the columns and their fields, the first `rows` rows as stored, every
// refused row with its reason, the unknown codes, and a count.
QStringList previewLines(const ImportPlan& plan, int rows);
// One stored row as the preview writes it.
QString rowText(const Table& t, int row);
// "第 N 行：reason"
QString refusalText(const Refusal& r);

enum class ImportOutcome { Imported, Refused, Declined, Failed };

// Writes a plan that fits. A month that already has slips: asks whether to add the sheet's
// slips after them (否 refuses); opening balances over an existing balance file: asks whether
// to replace it (否 by default). Then a snapshot of the files it changes, and one commit.
ImportOutcome commitImport(const AppDir& dir, const ImportPlan& plan, Messages& messages);

// The messages of the questions, for the screens and tests.
QString existingSlipsQuestion(const ImportPlan& plan);
QString existingBalancesQuestion(const ImportPlan& plan);

} // namespace tess::maintenance
