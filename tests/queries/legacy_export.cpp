// SPDX-License-Identifier: GPL-3.0-or-later
#include "legacy_export.h"

#include "store/gbk.h"

#include <xlsxwriter.h>

#include <QFileInfo>
#include <algorithm>
#include <map>

namespace tess::test {
namespace {
using namespace tess::queries;

// Exports chosen rows of a table to an xlsx file through libxlsxwriter, adding values looked up in
// related tables and computed figures, and going on to a further sheet when one is full. Workbook
// wraps the library: its constructor starts the file, addSheet() picks the sheet that later writes
// go to, and the first error is kept until close() reports it. oldExportRows() drives it, calling
// startSheet() for widths and header and writeField() for table values. Rows must be written from
// top to bottom, because the workbook runs in the library's constant memory mode.
class Workbook {
public:
    explicit Workbook(const QString& path);
    ~Workbook(); // closes the file if close() was not called
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // False when the file could not be started (the folder is missing, say).
    bool isOpen() const;
    const QString& path() const { return path_; }

    // Adds a worksheet and makes it the one written; false when the name is refused.
    bool addSheet(const QString& name);
    int sheetCount() const { return sheets_; }

    // Width in the spreadsheet's character units; `text` formats the column as "@".
    void setColumn(int column, double width, bool text);

    // Cells of the current sheet. A text cell of a text column carries the "@" format.
    bool writeText(int row, int column, const QString& value);
    bool writeNumber(int row, int column, double value);
    bool writeDate(int row, int column, const QDate& value);
    bool writeLogical(int row, int column, bool value);

    // Finishes the file. False with a message when it could not be written.
    bool close(QString* error);
    // The first error met while writing cells (empty when none).
    const QString& lastError() const { return error_; }

private:
    // Turns a library code into true or false and records the message of the first failure, so
    // later failures do not hide the cause.
    bool check(int code);
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString path_;
    QString error_;
    int sheets_ = 0;
};
// The workbook owns the sheets and formats; closing it frees them, so these pointers are not
// released one by one. A null book means the file was not started or is already closed.
struct Workbook::Impl {
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* text = nullptr;
    lxw_format* date = nullptr;
    std::map<int, bool> textColumns; // of the current sheet
    // Owns the bytes that the options' tmpdir points to. As a member it lives on after the
    // constructor returns.
    QByteArray tmpdir;
};

Workbook::Workbook(const QString& path) : d_(std::make_unique<Impl>()), path_(path) {
    lxw_workbook_options options{};
    // In this mode the library keeps just the current row in memory and moves finished rows to a
    // temporary file, so a row cannot be revisited once a later one is begun.
    options.constant_memory = LXW_TRUE;
    // Lets the zipped file grow past the 4 GB limit of the plain zip format.
    options.use_zip64 = LXW_TRUE;
    // The row files go beside the workbook, not into a shared temporary folder.
    d_->tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = d_->tmpdir.data();
    d_->book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    // A constructor has no return value, so the failure is left in error_ and callers have to ask
    // isOpen().
    if (!d_->book) {
        error_ = QStringLiteral("无法建立工作簿文件：%1").arg(path);
        return;
    }
    // Formats belong to the workbook, not to a sheet, so creating them once serves all the sheets.
    d_->text = workbook_add_format(d_->book);
    format_set_num_format(d_->text, "@");
    d_->date = workbook_add_format(d_->book);
    format_set_num_format(d_->date, "yyyy-mm-dd");
}

Workbook::~Workbook() {
    // Closing writes the file, so a workbook dropped without close() still ends up on disk, but
    // any error is lost here. After close() the pointer is null and nothing is closed twice.
    if (d_->book) workbook_close(d_->book);
}

bool Workbook::isOpen() const { return d_->book != nullptr; }

bool Workbook::check(int code) {
    if (code == LXW_NO_ERROR) return true;
    if (error_.isEmpty())
        error_ = QStringLiteral("写入工作簿出错：%1").arg(QString::fromUtf8(lxw_strerror(lxw_error(code))));
    return false;
}

bool Workbook::addSheet(const QString& name) {
    if (!d_->book) return false;
    lxw_worksheet* ws = workbook_add_worksheet(d_->book, name.toUtf8().constData());
    if (!ws) {
        if (error_.isEmpty()) error_ = QStringLiteral("无法添加工作表：%1").arg(name);
        return false;
    }
    d_->sheet = ws;
    // Text columns are a property of one sheet; keeping them would format cells of the new sheet
    // by the old layout.
    d_->textColumns.clear();
    ++sheets_;
    return true;
}

void Workbook::setColumn(int column, double width, bool text) {
    if (!d_->sheet) return;
    // Remembered so that writeText() can give the cells the same format. It must therefore be set
    // before the column's cells are written.
    if (text) d_->textColumns[column] = true;
    check(worksheet_set_column(d_->sheet, lxw_col_t(column), lxw_col_t(column), width, text ? d_->text : nullptr));
}

bool Workbook::writeText(int row, int column, const QString& value) {
    if (!d_->sheet) return false;
    lxw_format* f = d_->textColumns.count(column) ? d_->text : nullptr;
    return check(worksheet_write_string(d_->sheet, lxw_row_t(row), lxw_col_t(column), value.toUtf8().constData(), f));
}

bool Workbook::writeNumber(int row, int column, double value) {
    if (!d_->sheet) return false;
    return check(worksheet_write_number(d_->sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr));
}

bool Workbook::writeDate(int row, int column, const QDate& value) {
    // An invalid date returns false without recording an error, so it does not make close() fail.
    if (!d_->sheet || !value.isValid()) return false;
    lxw_datetime dt{value.year(), value.month(), value.day(), 0, 0, 0.0};
    return check(worksheet_write_datetime(d_->sheet, lxw_row_t(row), lxw_col_t(column), &dt, d_->date));
}

bool Workbook::writeLogical(int row, int column, bool value) {
    if (!d_->sheet) return false;
    return check(worksheet_write_boolean(d_->sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr));
}

bool Workbook::close(QString* error) {
    if (!d_->book) {
        if (error) *error = error_;
        return false;
    }
    const lxw_error rc = workbook_close(d_->book);
    // The library frees the workbook even when closing fails, so the pointer is cleared before the
    // result is looked at; otherwise the destructor would close it again.
    d_->book = nullptr;
    d_->sheet = nullptr;
    if (rc != LXW_NO_ERROR && error_.isEmpty())
        error_ = QStringLiteral("写入工作簿出错：%1").arg(QString::fromUtf8(lxw_strerror(rc)));
    // An error from an earlier cell also makes close() fail, even when closing itself went well.
    if (!error_.isEmpty()) {
        if (error) *error = error_;
        return false;
    }
    return true;
}

// The record of the related table linked to a main record; -1 when there is none.
int linked(const Relation& rel, const Table& main, int row) {
    if (!rel.table || rel.ownKey < 0 || rel.otherKey < 0) return -1;
    // The type of the main table's key decides the search: numbers are matched by value, other
    // types by trimmed text.
    const FieldType t = main.fields()[std::size_t(rel.ownKey)].type;
    if (t == FieldType::Numeric || t == FieldType::Float)
        return rel.table->findFirst(rel.otherKey, main.number(row, rel.ownKey));
    return rel.table->findFirst(rel.otherKey, main.trimmed(row, rel.ownKey));
}

// Writes one field value; the zero-blank rule leaves zeros out.
bool writeField(Workbook& wb, int r, int c, const Table& t, int row, int field, bool zeroBlank) {
    // A column without a valid field leaves its cell blank and counts as success.
    if (field < 0 || field >= t.fieldCount()) return true;
    switch (t.fields()[std::size_t(field)].type) {
    case FieldType::Char:
        // As the table stores it, trailing blanks included.
        return wb.writeText(r, c, gbk::decode(t.bytes(row, field)));
    case FieldType::Numeric:
    case FieldType::Float: {
        const Decimal v = t.number(row, field);
        if (zeroBlank && v.isZero()) return true;
        return wb.writeNumber(r, c, v.toDouble());
    }
    case FieldType::Date: {
        const QDate d = t.date(row, field);
        // An empty date is ordinary data and leaves the cell blank.
        return d.isValid() ? wb.writeDate(r, c, d) : true;
    }
    case FieldType::Logical:
        return wb.writeLogical(r, c, t.logical(row, field));
    }
    return true;
}

void startSheet(Workbook& wb, int number, const ExportLayout& layout, const std::vector<QStringList>& header) {
    // The result is not checked here; a refusal stays in lastError(), where the export loop finds
    // it.
    wb.addSheet(sheetName(number));
    // Widths and text formats, column by column, merged.
    std::vector<int> cols;
    for (const auto& [c, w] : layout.widths) cols.push_back(c);
    for (int c : layout.textColumns) cols.push_back(c);
    // Sorting brings equal numbers together, which unique() needs. Widths for 1 and 3 with text
    // columns 3 and 5 give 1, 3, 5.
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    for (int c : cols) {
        // The layout counts columns from 1 and the workbook from 0, hence c - 1 below.
        if (c < 1) continue;
        double width = 8.43; // the spreadsheet's default
        // There is no break, so if a column is listed twice the last width wins.
        for (const auto& [k, w] : layout.widths)
            if (k == c) width = w;
        const bool text =
            std::find(layout.textColumns.begin(), layout.textColumns.end(), c) != layout.textColumns.end();
        wb.setColumn(c - 1, width, text);
    }
    // The header comes after the columns are set, so that its cells in text columns get the text
    // format too.
    for (std::size_t r = 0; r < header.size(); ++r)
        for (int c = 0; c < header[r].size(); ++c)
            if (!header[r][c].isEmpty()) wb.writeText(int(r), c, header[r][c]);
}

bool oldExportRows(const ExportLayout& layout, const Table& main, const std::vector<int>& rows, const QString& path,
                   QString* error, ExportResult* result, const ExportProgress& progress) {
    ExportResult res;
    Workbook wb(path);
    if (!wb.isOpen()) {
        if (error) *error = wb.lastError();
        return false;
    }
    const std::vector<QStringList> header = headerRows(layout, main);
    // At least one row is kept free at the top, even when the layout has no header.
    const int headRows = std::max<int>(1, int(header.size()));
    const long long perSheet = kRowsPerSheet - headRows;
    startSheet(wb, 1, layout, header);
    res.sheets = 1;

    std::vector<int> linkedRow(layout.relations.size());
    const long long total = (long long)rows.size();
    long long i = 0; // records written
    // Counts the listed rows, including those skipped below, so progress is measured against the
    // same total.
    long long seen = 0;
    for (int row : rows) {
        ++seen;
        // Progress is reported at each 1024th row, and a false answer cancels. The rows written so
        // far stay, and the file is still finished below.
        if (progress && seen % 1024 == 0 && !progress(seen, total)) {
            res.cancelled = true;
            break;
        }
        if (row < 0 || row >= main.rowCount()) continue;
        if (layout.skipDeleted && main.isDeleted(row)) continue;
        ++i;
        // With 5 records to a sheet and 2 header rows, record 6 gives (6 - 1) % 5 = 0 and opens
        // sheet 5 / 5 + 1 = 2, where it lands in row 0 + 2, just under the header. The first
        // record is excluded because sheet 1 already exists.
        if (i > 1 && (i - 1) % perSheet == 0) {
            const int s = int((i - 1) / perSheet) + 1;
            startSheet(wb, s, layout, header);
            res.sheets = s;
        }
        const int r = int((i - 1) % perSheet) + headRows;
        for (std::size_t k = 0; k < layout.relations.size(); ++k) linkedRow[k] = -1;
        bool linkedDone = false;
        for (std::size_t k = 0; k < layout.columns.size(); ++k) {
            const SheetColumn& col = layout.columns[k];
            const int c = int(k);
            switch (col.from) {
            case SheetColumn::From::Main:
                writeField(wb, r, c, main, row, col.field, layout.zeroBlank);
                break;
            case SheetColumn::From::Related: {
                if (col.relation < 0 || col.relation >= int(layout.relations.size())) break;
                // The lookups run at the first related column of a row and are shared by the
                // others, so a row that needs no related data costs no search.
                if (!linkedDone) {
                    for (std::size_t q = 0; q < layout.relations.size(); ++q)
                        linkedRow[q] = linked(layout.relations[q], main, row);
                    linkedDone = true;
                }
                const int other = linkedRow[std::size_t(col.relation)];
                // No related record: the cells stay blank.
                if (other >= 0)
                    writeField(wb, r, c, *layout.relations[std::size_t(col.relation)].table, other, col.field,
                               layout.zeroBlank);
                break;
            }
            case SheetColumn::From::Computed: {
                if (!col.compute) break;
                const std::optional<Decimal> v = col.compute(main, row);
                if (!v) break;
                const auto whole = v->rescaled(0);
                // At scale 0 the units are the whole number itself. A zero is left out here
                // whatever zeroBlank says.
                if (whole && !whole->isZero()) wb.writeNumber(r, c, double(whole->units()));
                break;
            }
            }
        }
        // Stops after the row in which the first error was recorded; close() then returns that
        // error.
        if (!wb.lastError().isEmpty()) break;
    }
    res.records = i;
    if (progress && !res.cancelled) progress(total, total);
    QString why;
    // A cancelled export can still return true, as the shortened file is complete in itself; the
    // cancellation shows in the result alone.
    const bool ok = wb.close(&why);
    if (!ok && error) *error = why;
    if (result) *result = res;
    return ok;
}

} // namespace

bool legacyExportRows(const queries::ExportLayout& layout, const Table& main, const std::vector<int>& rows,
                      const QString& path, QString* error) {
    // Passes no result and an empty progress function, so this call cannot be cancelled and gives
    // back just success and the error text.
    return oldExportRows(layout, main, rows, path, error, nullptr, {});
}

} // namespace tess::test
