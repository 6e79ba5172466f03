// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spreadsheet export: the rows a screen shows, written into a new workbook through an
// export layout (which columns, from where, under which header, widths, text columns, the
// zero-blank rule). One routine serves every screen's "导出到EXCEL" button and the
// `tessaline export` command; each screen only names its layout (layouts.h).

#ifndef Q_MOC_RUN
#include "store/table.h"
#endif

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tess::queries {

// Rows a sheet holds, its header rows included.
constexpr int kRowsPerSheet = 65536;

inline QString exportStartNotice() {
    return QStringLiteral("按确定开始导出数据，系统没给出数据导出完成提示，不要关闭EXCEL  请稍等......");
}
inline QString exportDoneMessage() { return QStringLiteral("数据导出完成......"); }
// "sheet1", "sheet2", …
inline QString sheetName(int number) { return QStringLiteral("sheet%1").arg(number); }

// A related table's record, found for each main record by a key (the index tag's field).
struct Relation {
    const Table* table = nullptr;
    int ownKey = -1;   // field of the main table
    int otherKey = -1; // field of the related table
};

// One sheet column.
struct SheetColumn {
    enum class From { Main, Related, Computed };
    From from = From::Main;
    int field = -1;    // 0-based field of the main or related table
    int relation = -1; // index into ExportLayout::relations
    // Computed columns are whole numbers, and an empty cell when 0.
    std::function<std::optional<Decimal>(const Table& main, int row)> compute;
};

struct ExportLayout {
    QString caption; // the screen's caption; names the workbook file
    std::vector<Relation> relations;
    std::vector<SheetColumn> columns;
    // The heading rows of every sheet (row 1, row 2, …); empty: one row of the stored field
    // names of the mapped fields.
    std::vector<QStringList> header;
    std::vector<std::pair<int, double>> widths; // (column from 1, width in characters)
    std::vector<int> textColumns;               // columns from 1 formatted as text ("@")
    bool zeroBlank = false;
    bool skipDeleted = false;
};

struct ExportResult {
    long long records = 0; // records written
    int sheets = 0;
    bool cancelled = false;
};

// How far an export has come; returns false to stop it (the rows written stay in the file).
using ExportProgress = std::function<bool(long long done, long long total)>;

// The header row(s) the layout writes on each sheet.
std::vector<QStringList> headerRows(const ExportLayout& layout, const Table& main);

// Writes `rows` of `main` (table row numbers, in the order the screen shows them) into a
// new workbook at `path`. False with a message when the file could not be written.
bool exportRows(const ExportLayout& layout, const Table& main, const std::vector<int>& rows, const QString& path,
                QString* error, ExportResult* result = nullptr, const ExportProgress& progress = {});

// Every row of a table in table order (deleted ones included; the layout may skip them).
std::vector<int> allRows(const Table& t);

} // namespace tess::queries
