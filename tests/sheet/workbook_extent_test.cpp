// SPDX-License-Identifier: GPL-3.0-or-later
// A written workbook as other readers see it: each sheet states the range its cells take
// (what openpyxl's read-only mode counts rows by), and each column is wide enough for its
// widest cell and heading, in the workbook font's digit widths.

#include "platform/sheet/workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::sheet;

namespace {

// Per sheet, as openpyxl reads it: the range, the rows and columns of read-only mode, and the
// column widths in characters (as the file stores them, with the padding pixels).
QJsonArray readBack(const QString& path) {
    const char* script = R"PY(
import json, sys, zipfile, openpyxl
assert zipfile.ZipFile(sys.argv[1]).testzip() is None
ro = openpyxl.load_workbook(sys.argv[1], read_only=True)
full = openpyxl.load_workbook(sys.argv[1])
out = []
for a, b in zip(ro.worksheets, full.worksheets):
    out.append({'range': a.calculate_dimension(), 'rows': a.max_row, 'columns': a.max_column,
                'widths': {k: d.width for k, d in b.column_dimensions.items()}})
print(json.dumps(out))
)PY";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// Characters a stored width gives the text, its padding pixels taken off.
double room(const QJsonObject& sheet, const char* column) {
    return (sheet["widths"].toObject()[column].toDouble() * 7 - 5) / 7;
}

TEST(WorkbookExtent, ColumnsFitTheirWidestCellAndTheRangeIsStated) {
    QTemporaryDir tmp;
    SheetPlan s;
    s.name = "balance";
    // A: code, declared wide; B: name as stored (padded); C: an amount under a short
    // heading; D: a long heading over small numbers; E: dates; F: declared, never written.
    s.columns = {{0, {30, Style::Text}}, {1, {}}, {2, {9.14, fixedStyle(2)}}, {3, {}}, {4, {}}, {5, {12, Style::Text}}};
    s.frozenRows = 1;
    s.pieces = 4;
    s.write = [](int piece, SheetXml& x) {
        if (piece == 0) {
            x.beginRow(0);
            const char* heads[] = {"材料编号", "材料名称", "金额", "年初结存数量", "日期"};
            for (int c = 0; c < 5; ++c) x.text(c, heads[c]);
        }
        for (int r = 1 + piece * 500; r <= (piece + 1) * 500; ++r) {
            x.beginRow(r);
            x.text(0, "0101001");
            x.text(1, r == 777 ? "镀锌铁丝镀锌铁丝镀锌铁丝          " : "圆钢      ");
            x.number(2, Decimal(r == 1500 ? -1234567890 : 250, 2), fixedStyle(2)); // -12345678.90
            x.number(3, Decimal(3, 0));
            x.date(4, QDate(2005, 3, 1));
        }
    };
    SheetPlan empty;
    empty.name = "empty";
    empty.columns = {{0, {}}};
    QString e;
    ASSERT_TRUE(writeWorkbook(tmp.filePath("w.xlsx"), {s, empty}, {}, nullptr, &e)) << e.toStdString();

    const QJsonArray book = readBack(tmp.filePath("w.xlsx"));
    ASSERT_EQ(book.size(), 2);
    const QJsonObject a = book[0].toObject();
    EXPECT_EQ(a["range"].toString(), "A1:E2001");
    EXPECT_EQ(a["rows"].toInt(), 2001);
    EXPECT_EQ(a["columns"].toInt(), 5);
    EXPECT_EQ(book[1].toObject()["range"].toString(), "A1:A1");

    const struct {
        const char* column;
        double atLeast, atMost; // characters of room
    } widths[] = {
        {"A", 29.9, 30.2}, // the declared width holds when the cells are narrower
        {"B", 24, 25},     // twelve ideographs, the padding blanks not counted
        {"C", 11.6, 13},   // -12345678.90: nine digits, two decimals, sign and point
        {"D", 12, 13.5},   // six ideographs of heading over one digit
        {"E", 9.4, 10.5},  // 2005-03-01
        {"F", 11.9, 12.2}, // declared, no cells
    };
    for (const auto& w : widths) {
        EXPECT_GE(room(a, w.column), w.atLeast) << w.column;
        EXPECT_LE(room(a, w.column), w.atMost) << w.column;
    }
}

TEST(WorkbookExtent, AHeadOfManyColumnsAndAStoppedWriteStayReadable) {
    QTemporaryDir tmp;
    // Over a thousand sized columns: the head takes more than one stored block.
    SheetPlan s;
    s.name = "wide";
    for (int c = 0; c < 1200; ++c) s.columns.push_back({c, {0, Style::Text}});
    s.pieces = 3;
    s.write = [](int piece, SheetXml& x) {
        x.beginRow(piece);
        for (int c = 0; c < 1200; ++c) x.text(c, c == 1199 ? "最后一列的标题" : "x");
    };
    QString e;
    WriteOutcome outcome;
    // Stopped after the second piece: the range is what was written.
    ASSERT_TRUE(writeWorkbook(
        tmp.filePath("wide.xlsx"), {s}, [](long long done, long long) { return done < 2; }, &outcome, &e))
        << e.toStdString();
    EXPECT_TRUE(outcome.stopped);
    const QJsonArray book = readBack(tmp.filePath("wide.xlsx"));
    ASSERT_EQ(book.size(), 1);
    const QJsonObject sheet = book[0].toObject();
    EXPECT_EQ(sheet["range"].toString(), "A1:ATD2");
    EXPECT_GE(room(sheet, "ATD"), 14);
}

} // namespace
