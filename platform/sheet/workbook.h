#pragma once
// A new .xlsx workbook written row by row (libxlsxwriter in constant-memory mode), so a
// sheet of any length never sits in memory: only the row being written does.
//
//     sheet::Workbook wb("/tmp/out.xlsx");
//     wb.addSheet("sheet1");
//     wb.setColumn(0, 10, /*text=*/true);
//     wb.writeText(0, 0, "材料编号");
//     ...
//     if (!wb.close(&error)) ...
//
// Rows and columns count from 0. Within a sheet, rows are written top to bottom.

#include <QDate>
#include <QString>

#include <memory>

namespace tess::sheet {

class Workbook {
public:
    explicit Workbook(const QString& path);
    ~Workbook();  // closes the file if close() was not called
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
    // A text-formatted column that keeps the default width.
    void setTextColumn(int column);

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
    bool check(int code);
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString path_;
    QString error_;
    int sheets_ = 0;
};

} // namespace tess::sheet
