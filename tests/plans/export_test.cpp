// SPDX-License-Identifier: GPL-3.0-or-later
// The plan query's and the plan analysis' workbooks, read back with an independent reader.

#include "queries/layouts.h"
#include "queries/readback.h"
#include "store/catalogue.h"
#include "support/printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::queries;

namespace {

// Builds small tables in memory, binds them to a layout, exports the rows to a workbook in a
// temporary folder and compares the cells read back. The lookup tables are handed over by address
// under their table names, so they are declared before the binding and outlive the export. Row 1
// of the sheet holds the headings and data starts at row 2. Number literals must be valid
// decimals, as the parse result is dereferenced unchecked.
Decimal d(const char* s) { return *Decimal::parse(s); }

// A null cell becomes "_", so a blank stays distinct from a zero or an empty text. Trimming drops
// the padding, which lets the expected values be written bare.
QStringList cells(const QJsonArray& row) {
    QStringList out;
    for (const auto& c : row)
        out << (c.isNull()
                    ? QStringLiteral("_")
                    : c.toObject()[QStringLiteral("v")].toVariant().toString().trimmed()); // text as stored, padded
    return out;
}

// Holds 0101001 only; the other codes used below have no entry here, so their name columns are
// left out of the comparisons.
Table codes() {
    Table k(catalogue::find(u"kmdmku")->fields);
    QString e;
    const int r = k.appendBlank();
    k.setText(r, u"材料编号", u"0101001", &e);
    k.setText(r, u"材料名称", u"螺纹钢", &e);
    k.setText(r, u"规格", u"Φ12", &e);
    k.setText(r, u"单位", u"吨", &e);
    return k;
}

TEST(PlanExports, AnalysisRoundsToWholeNumbersAndBlanksZeros) {
    Table t(catalogue::find(u"cljhclku")->fields);
    QString e;
    const struct {
        const char16_t* code;
        const char* planned;
        // The three rows cover a fraction, a zero plan and a zero difference.
        const char* received;
    } rows[] = {{u"0101001", "15", "12.5"}, {u"0202001", "0", "3"}, {u"0303001", "4", "4"}};
    for (const auto& r : rows) {
        const int i = t.appendBlank();
        t.setText(i, u"nf", u"2005", &e);
        t.setText(i, u"yf", u"3", &e);
        t.setText(i, u"材料编号", r.code, &e);
        t.setNumber(i, u"sjsl", d(r.planned), &e);
        t.setNumber(i, u"ljsrsl", d(r.received), &e);
    }
    const Table k = codes();
    QTemporaryDir tmp;
    for (const Layout id : {Layout::PlanTotalNeed, Layout::PlanPerTeam}) {
        auto layout = bindLayout(id, t, {{QStringLiteral("kmdmku"), &k}}, &e);
        ASSERT_TRUE(layout) << e.toStdString();
        // The layout's number goes into the file name, so the two layouts write separate
        // workbooks.
        const QString path = tmp.filePath(QStringLiteral("a%1.xlsx").arg(int(id)));
        ASSERT_TRUE(exportRows(*layout, t, allRows(t), path, &e)) << e.toStdString();
        const QJsonArray book = test::readWorkbook(path, {1, 2, 3, 4});
        EXPECT_EQ(cells(test::sheetRow(book, 0, 1)), (QStringList{"年份", "月份", "材料编号", "材料名称", "规格型号",
                                                                  "单位", "设计数量", "累计进货量", "差      量"}));
        // The difference is rounded from the exact values: 15 - 12.5 = 2.5 gives 3, whereas 15
        // less the rounded 13 would give 2. Halves go up, as 12.5 to 13 shows.
        EXPECT_EQ(cells(test::sheetRow(book, 0, 2)),
                  (QStringList{"2005", "3", "0101001", "螺纹钢", "Φ12", "吨", "15", "13", "3"}));
        // Skipping six columns leaves planned, received and difference. The zero plan is blank,
        // yet it still counts in 0 - 3 = -3.
        EXPECT_EQ(cells(test::sheetRow(book, 0, 3)).mid(6), (QStringList{"_", "3", "-3"}));
        EXPECT_EQ(cells(test::sheetRow(book, 0, 4)).mid(6), (QStringList{"4", "4", "_"}));
        const QJsonObject sheet = book[0].toObject();
        // "@" is the spreadsheet text format. Column C holds the material code, which would lose
        // its leading zero if it were taken as a number.
        EXPECT_EQ(sheet[QStringLiteral("formats")].toObject()[QStringLiteral("C")].toString(), "@");
        EXPECT_EQ(sheet[QStringLiteral("formats")].toObject()[QStringLiteral("D")].toString(), "@");
    }
}

TEST(PlanExports, QueryLeavesOutThePlanNumberAndNamesTheTeam) {
    Table t(catalogue::find(u"cljhku")->fields);
    QString e;
    const int r = t.appendBlank();
    t.setText(r, u"nf", u"2005", &e);
    t.setText(r, u"yf", u"3", &e);
    t.setText(r, u"材料编号", u"0101001", &e);
    t.setNumber(r, u"sjsl", Decimal(), &e);
    t.setNumber(r, u"dwbh", Decimal::fromInt(3), &e);
    t.setText(r, u"bz", u"二期", &e);
    // The plan number is filled in so that its absence from the headings and the row below comes
    // from the layout, not from an empty field.
    t.setText(r, u"jhbh", u"A1", &e);
    Table teams(catalogue::find(u"sgdwku")->fields);
    const int s = teams.appendBlank();
    // Matches the 3 in the plan's dwbh; the exported row must show 三队 in place of that number.
    teams.setNumber(s, u"队伍编号", Decimal::fromInt(3), &e);
    teams.setText(s, u"队伍名称", u"三队", &e);
    const Table k = codes();
    auto layout =
        bindLayout(Layout::Plans, t, {{QStringLiteral("kmdmku"), &k}, {QStringLiteral("sgdwku"), &teams}}, &e);
    ASSERT_TRUE(layout) << e.toStdString();
    QTemporaryDir tmp;
    ASSERT_TRUE(exportRows(*layout, t, allRows(t), tmp.filePath("p.xlsx"), &e)) << e.toStdString();
    const QJsonArray book = test::readWorkbook(tmp.filePath("p.xlsx"), {1, 2});
    EXPECT_EQ(cells(test::sheetRow(book, 0, 1)), (QStringList{"年份", "月份", "材料编号", "材料名称", "规格型号",
                                                              "单位", "设计数量", "队伍名称", "备注"}));
    // A zero quantity is written as a number.
    EXPECT_EQ(cells(test::sheetRow(book, 0, 2)),
              (QStringList{"2005", "3", "0101001", "螺纹钢", "Φ12", "吨", "0", "三队", "二期"}));
    // Width is compared within 1 of 6, so a small difference in the stored width does not fail the
    // test.
    EXPECT_NEAR(book[0].toObject()[QStringLiteral("widths")].toObject()[QStringLiteral("A")].toDouble(), 6, 1);
}

} // namespace
