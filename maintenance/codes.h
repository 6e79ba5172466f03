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

// Writes every row of `codes`, every field, to a workbook at `path` (".xlsx" added when the name
// has no extension): the field names, then one row per record, fields in table order.
// Reports "导出成功,文件名为:" and the file name. Returns the path written, empty on failure.
QString exportCodes(const Table& codes, const QString& path, Messages& messages);

struct ImportOptions {
    bool clear = false;        // empty the table first (a snapshot of it is kept)
    bool skipFirstRow = false; // the worksheet still has its heading row
};

enum class ImportResult { Imported, Missing, Unreadable, Refused, Failed };

// Appends every row of the worksheet to `codes`, the cells of each row in column order into the
// fields in table order, and saves it. A file that is missing or cannot be read, or a cell that
// does not fit its field, leaves the table as it was, with a message. Wholly empty rows are skipped.
ImportResult importCodes(const AppDir& dir, Table& codes, const QString& path, const ImportOptions& options,
                         Messages& messages);

// Empties `codes` and saves it, keeping a snapshot first (the import's clearing when no rows are
// taken from the file).
bool clearCodes(const AppDir& dir, Table& codes, Messages& messages);

} // namespace tess::maintenance
