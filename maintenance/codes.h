// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Export of the material code table `kmdmku` to a workbook and its import back, from .xlsx
// and from the legacy .xls. The table is passed open for exclusive use (the import/export
// screen holds it so for as long as it is open).

#include "store/appdir.h"
#include "store/messages.h"
#include "store/table.h"

#include <QString>

namespace tess::maintenance {

// The export's default file name, in the excel/ folder.
QString defaultExportName(); // CLBHKU.xlsx

// The name a workbook asked for at `path` is written under: the name itself when it ends in
// ".xlsx"; ".xls" (the legacy type, which the content is not) becomes ".xlsx" in the same letter
// case; any other name gets ".xlsx" added.
QString workbookName(const QString& path);

// Writes every row of `codes`, every field, to a workbook at workbookName(path): the field
// names, then one row per record, fields in table order. Reports "导出成功,文件名为:" and the
// file name written. Returns the path written, empty on failure.
QString exportCodes(const Table& codes, const QString& path, Messages& messages);

struct ImportOptions {
    bool clear = false;        // empty the table first (a snapshot of it is kept)
    bool skipFirstRow = false; // the worksheet still has a heading row (of any words)
};

enum class ImportResult { Imported, Missing, Unreadable, Refused, Failed };

// Appends every row of the worksheet to `codes`, the cells of each row in column order into the
// fields in table order, and saves it. The export's own heading row is always left out; with
// skipFirstRow the first row also goes when it does not start with a code. A file that is
// missing or cannot be read, a cell that does not fit its field (named by the sheet's own row
// number), or a file without a row that has a code leaves the table as it was (not cleared),
// with a message. Wholly empty rows are skipped.
// The rows go into the table's file as they are read, never all of them into memory at once;
// `codes` is then read back from its file, held as it was.
ImportResult importCodes(const AppDir& dir, Table& codes, const QString& path, const ImportOptions& options,
                         Messages& messages);
// The same for a caller that keeps no table open: the table file at `tablePath` is held for
// exclusive use while the import runs; `rows`, when given, gets how many rows it then holds.
ImportResult importCodes(const AppDir& dir, const QString& tablePath, const QString& path, const ImportOptions& options,
                         Messages& messages, int* rows = nullptr);

// Empties `codes` and saves it, keeping a snapshot first.
bool clearCodes(const AppDir& dir, Table& codes, Messages& messages);

} // namespace tess::maintenance
