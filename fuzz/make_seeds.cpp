// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed tables of the dBase fuzzer: every catalogue table, empty and with rows.

#include "store/catalogue.h"
#include "store/table.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

#include <cstdio>

namespace {

// A code list as users keep one: a header row, codes as text and as numbers, a date.
bool writeWorkbook(const QString& path) {
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "材料");
    worksheet_write_string(ws, 0, 0, "材料编号", nullptr);
    worksheet_write_string(ws, 0, 1, "材料名称", nullptr);
    worksheet_write_string(ws, 1, 0, "0101001", nullptr);
    worksheet_write_string(ws, 1, 1, "螺纹钢", nullptr);
    // A code kept as a number loses its leading zero: 0101002 arrives as 101002, and the reader
    // has to cope with that beside the text form above.
    worksheet_write_number(ws, 2, 0, 101002, nullptr);
    // Column 1 of this row is left out and column 2 has no heading, so the sheet has a gap and a
    // row longer than its header.
    worksheet_write_number(ws, 2, 2, 2.5, nullptr);
    lxw_datetime when = {2025, 3, 7, 0, 0, 0};
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    // A worksheet stores a date as a plain number; only the cell's number format marks it as a
    // date.
    worksheet_write_datetime(ws, 3, 0, &when, date);
    // Closing is what writes the file, so its result tells whether the workbook was saved.
    return workbook_close(wb) == LXW_NO_ERROR;
}

} // namespace

// Exit status 2 means wrong arguments, 1 a file that could not be written. With --xlsx only the
// workbook is made, otherwise only the tables.
int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--xlsx") return writeWorkbook(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR | make_seeds --xlsx FILE\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    int written = 0;
    for (const tess::TableDef& def : tess::catalogue::tables()) {
        tess::Table t(def.fields);
        // Saved before any row is added, which gives the fuzzer a table of header alone.
        if (!t.saveAs(QDir(dir).filePath(def.name + QStringLiteral("-empty.dbf")), nullptr)) return 1;
        for (int i = 0; i < 3; ++i) {
            const int r = t.appendBlank();
            for (int f = 0; f < t.fieldCount(); ++f) {
                switch (t.fields()[std::size_t(f)].type) {
                case tess::FieldType::Char:
                    t.setText(r, f, QStringLiteral("编%1").arg(i), nullptr);
                    break;
                case tess::FieldType::Numeric:
                case tess::FieldType::Float:
                    // Gives -3, 4 and 11 over the three rows, so a negative figure and a two-digit
                    // one are both present.
                    t.setNumber(r, f, tess::Decimal(i * 7 - 3, 0), nullptr);
                    break;
                case tess::FieldType::Date:
                    t.setDate(r, f, QDate(2025, 3, i + 1), nullptr);
                    break;
                case tess::FieldType::Logical:
                    t.setLogical(r, f, i % 2, nullptr);
                    break;
                }
            }
        }
        // Marks the middle row of the three, so a deleted record stands between two live ones.
        t.setDeleted(1, true);
        if (!t.saveAs(QDir(dir).filePath(def.name + QStringLiteral(".dbf")), nullptr)) return 1;
        written += 2;
    }
    std::printf("%d seed tables in %s\n", written, argv[1]);
    return 0;
}
