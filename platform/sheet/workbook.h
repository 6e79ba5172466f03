// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A new .xlsx workbook, written in one pass: each sheet's XML is made in pieces of rows, the
// pieces are made and deflated side by side on every usable core, and the package is written
// piece by piece into a temporary file beside the target, renamed over it only when all of it
// is on disk. A failed write leaves the previous file of that name as it was.
//
//     sheet::SheetPlan s;
//     s.name = "sheet1";
//     s.columns = {{0, {10, sheet::Style::Text}}};
//     s.frozenRows = 1;
//     s.pieces = 3;
//     s.write = [&](int piece, sheet::SheetXml& x) { x.beginRow(piece); x.text(0, "材料编号"); ... };
//     if (!sheet::writeWorkbook("/tmp/out.xlsx", {s}, {}, nullptr, &error)) ...
//
// Rows and columns count from 0. Within a sheet, pieces hold rows in ascending order: the rows
// of piece i come before those of piece i + 1.

#include "store/decimal.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tess::sheet {

// The cell formats every workbook carries: General, text ("@"), dates (yyyy-mm-dd), and fixed
// decimals from 0 ("0") to 9 ("0.000000000").
enum class Style : std::uint8_t { General = 0, Text = 1, Date = 2, Fixed0 = 3 };
inline Style fixedStyle(int decimals) {
    return Style(int(Style::Fixed0) + (decimals < 0 ? 0 : decimals > 9 ? 9 : decimals));
}

struct Column {
    // In the spreadsheet's character units (widths of the workbook font's digit); 0 keeps the
    // default width. The column is widened to its widest cell (headings included) in any case.
    double width = 0;
    Style style = Style::General;
};

// How far a piece's cells reach and how wide they show, for the sheet's <dimension> and the
// widths of its columns.
struct Extent {
    int lastRow = 0;                   // from 1; 0 without cells
    int lastColumn = -1;               // from 0
    std::vector<std::uint16_t> widths; // per column, its widest cell in tenths of a character
    void cell(int row, int column) {
        if (row > lastRow) lastRow = row;
        if (column > lastColumn) lastColumn = column;
    }
    void widen(int column, unsigned tenths) {
        if (std::size_t(column) >= widths.size()) widths.resize(std::size_t(column) + 1, 0);
        if (tenths > 0xFFFF) tenths = 0xFFFF;
        if (tenths > widths[std::size_t(column)]) widths[std::size_t(column)] = std::uint16_t(tenths);
    }
    void merge(const Extent& o);
};

// One piece of a sheet's rows, as XML. Cells of a row go left to right.
class SheetXml {
public:
    explicit SheetXml(std::string& out) : out_(out) {}
    ~SheetXml() { endRow(); }
    SheetXml(const SheetXml&) = delete;
    SheetXml& operator=(const SheetXml&) = delete;

    // Starts a row; the previous one ends. A row without cells is left out.
    void beginRow(int row) {
        endRow();
        row_ = row + 1;
        open_ = false;
    }
    // Text given as UTF-8; it ends at a NUL byte, as a C string would.
    void text(int column, std::string_view utf8, Style style = Style::General);
    // Text given as stored (GBK).
    void gbkText(int column, std::string_view gbk, Style style = Style::General);
    // The number's own digits, never through a double: 710.06 stays "710.06".
    void number(int column, const Decimal& value, Style style = Style::General);
    // A null or invalid date leaves the cell out.
    void date(int column, const QDate& value, Style style = Style::Date);
    void logical(int column, bool value);

    std::string& bytes() { return out_; }
    const Extent& extent() const { return extent_; }
    Extent takeExtent() { return std::move(extent_); }

private:
    void cell(int column, Style style, const char* type);
    void openRow();
    void endRow() {
        if (open_) out_.append("</row>");
        open_ = false;
    }
    std::string& out_;
    std::string scratch_;
    Extent extent_;
    int row_ = 0;
    bool open_ = false;
};

struct SheetPlan {
    QString name;
    // (column from 0, its width and format). Only the columns listed here are sized: list
    // every column the rows use.
    std::vector<std::pair<int, Column>> columns;
    int frozenRows = 0; // heading rows kept in view when scrolling
    int pieces = 1;
    // Writes piece `piece`; called for different pieces from several threads at once, so it
    // must only read shared data.
    std::function<void(int piece, SheetXml& xml)> write;
};

// How far a write has come, in pieces of all sheets; false stops it.
using WriteProgress = std::function<bool(long long done, long long total)>;

struct WriteOutcome {
    int sheets = 0;       // sheets in the workbook
    long long pieces = 0; // pieces written, over all sheets
    bool stopped = false; // progress asked to stop: the sheets so far are closed and kept
};

// Writes the workbook at `path`, replacing any file of that name only on success. False with a
// message when it could not be written; the old file, if any, is then untouched.
bool writeWorkbook(const QString& path, const std::vector<SheetPlan>& sheets, const WriteProgress& progress,
                   WriteOutcome* outcome, QString* error);

// The threads a write uses; 0 (the default) means one per usable core, at most eight.
void setWriteThreads(int threads);

} // namespace tess::sheet
