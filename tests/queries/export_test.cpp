// SPDX-License-Identifier: GPL-3.0-or-later
// The spreadsheet export, checked by reading the written workbooks back.

#include "queries/export.h"
#include "queries/layouts.h"
#include "readback.h"
#include "store/catalogue.h"
#include "support/printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::queries;
using tess::test::readWorkbook;
using tess::test::sheetRow;

namespace {

// Exports small tables to real workbooks in a temporary folder and reads them back, so that the
// checks are on what the file holds and not on what the writer was told. Most tests fill catalogue
// tables, bind a layout to them and export chosen rows; others put a layout together by hand where
// they need full control of the columns. The helpers below fill fields by name and pick the value,
// type and format out of a cell read back. Sheet rows count from 1 with the headings first, while
// table rows and cell columns count from 0. The layout tests at the end write no file and check
// only how layouts bind to tables.
Table catalogueTable(const char16_t* name) { return Table(catalogue::find(QStringView(name))->fields); }

// Takes every value as text and lets the field's type decide how it is stored. A failed ASSERT
// ends only this helper, so the test goes on after reporting it.
void set(Table& t, int row, const char* field, const QString& value) {
    QString error;
    ASSERT_TRUE(t.setFromText(row, t.fieldIndex(QString::fromUtf8(field)), value, &error)) << error.toStdString();
}

// An empty cell gives null. A column past the end of the row gives undefined, which is not null
// but reads as empty text.
QJsonValue value(const QJsonArray& row, int column) {
    const QJsonValue c = row[column];
    return c.isNull() ? QJsonValue() : c.toObject()[QStringLiteral("v")];
}
// The types met here are "s" for text, "n" for a number and "d" for a date.
QString kind(const QJsonArray& row, int column) { return row[column].toObject()[QStringLiteral("t")].toString(); }
QString format(const QJsonArray& row, int column) { return row[column].toObject()[QStringLiteral("f")].toString(); }

// Gives each test a folder of its own, removed with all its workbooks when the test ends.
class ExportTest : public ::testing::Test {
protected:
    QString path(const char* name) { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

// A sheet takes 65535 records and its heading, 65536 rows in all. With 65536 records just one is
// left for the second sheet, which needs its own heading above it.
TEST_F(ExportTest, SheetsSplitAfter65535RecordsEachWithItsOwnHeader) {
    Table t({{"材料编号", FieldType::Char, 7}, {"数量", FieldType::Numeric, 8}});
    for (int i = 1; i <= 65536; ++i) {
        const int r = t.appendBlank();
        t.setText(r, 0, QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')), nullptr);
        t.setNumber(r, 1, Decimal::fromInt(i), nullptr);
    }
    ExportLayout layout;
    // The index after the source is the field's; -1 stands where a linked column would name its
    // relation.
    layout.columns = {{SheetColumn::From::Main, 0, -1, {}}, {SheetColumn::From::Main, 1, -1, {}}};
    layout.header = {{QStringLiteral("编号"), QStringLiteral("数量")}};
    // Sheet columns count from 1 in the text columns and widths, so both settings are for column
    // A.
    layout.textColumns = {1};
    layout.widths = {{1, 12}};
    QString error;
    ExportResult result;
    ASSERT_TRUE(exportRows(layout, t, allRows(t), path("split.xlsx"), &error, &result)) << error.toStdString();
    EXPECT_EQ(result.records, 65536);
    EXPECT_EQ(result.sheets, 2);

    // -1 asks for the last row of each sheet, which spares reading all the rows between.
    const QJsonArray book = readWorkbook(path("split.xlsx"), {1, 2, -1});
    ASSERT_EQ(book.size(), 2);
    EXPECT_EQ(book[0].toObject()["name"].toString(), "sheet1");
    EXPECT_EQ(book[1].toObject()["name"].toString(), "sheet2");
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 65536);
    // Record 65535 is in row 65536, below the heading.
    EXPECT_EQ(value(sheetRow(book, 0, 65536), 0).toString(), "0065535");
    EXPECT_EQ(book[1].toObject()["maxRow"].toInt(), 2);
    EXPECT_EQ(value(sheetRow(book, 1, 1), 0).toString(), "编号");
    EXPECT_EQ(value(sheetRow(book, 1, 2), 0).toString(), "0065536");
    EXPECT_EQ(value(sheetRow(book, 1, 2), 1).toDouble(), 65536);
    // The second sheet gets the widths and text format of the first.
    EXPECT_EQ(book[1].toObject()["formats"].toObject()["A"].toString(), "@");
    EXPECT_NEAR(book[1].toObject()["widths"].toObject()["A"].toDouble(), 12, 1);
    // Every sheet keeps its heading row in view; numbers show their field's decimals.
    EXPECT_EQ(book[0].toObject()["freeze"].toString(), "A2");
    EXPECT_EQ(book[1].toObject()["freeze"].toString(), "A2");
    // The field has no decimals, so its format has none either.
    EXPECT_EQ(format(sheetRow(book, 1, 2), 1), "0");
}

TEST_F(ExportTest, NoRecordsGiveTheHeaderAlone) {
    Table t = catalogueTable(u"wzmxzku");
    Table codes = catalogueTable(u"kmdmku"), teams = catalogueTable(u"sgdwku");
    auto layout = bindLayout(Layout::Ledger, t, {{"kmdmku", &codes}, {"sgdwku", &teams}}, nullptr);
    ASSERT_TRUE(layout);
    // An empty row list means no records, not all of them.
    ASSERT_TRUE(exportRows(*layout, t, {}, path("empty.xlsx"), nullptr));
    const QJsonArray book = readWorkbook(path("empty.xlsx"));
    ASSERT_EQ(book.size(), 1);
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 1);
}

TEST_F(ExportTest, LedgerLinesUnderFieldNamesWithTextCodesDatesAndBlankLinks) {
    Table t = catalogueTable(u"wzmxzku");
    Table codes = catalogueTable(u"kmdmku"), teams = catalogueTable(u"sgdwku");
    int r = codes.appendBlank();
    set(codes, r, "材料编号", "0101001");
    set(codes, r, "材料名称", "圆钢");
    set(codes, r, "单位", "吨");
    r = teams.appendBlank();
    set(teams, r, "队伍编号", "3");
    set(teams, r, "队伍名称", "钢筋班");
    // The first code has a material record and the second has none, to show both outcomes of the
    // link.
    for (const char* code : {"0101001", "0999999"}) {
        r = t.appendBlank();
        set(t, r, "日期", "2025-03-07");
        set(t, r, "料单编号", "000012");
        set(t, r, "材料编号", QString::fromUtf8(code));
        set(t, r, "队伍编号", "3");
        set(t, r, "收支", "收");
        set(t, r, "数量", "0");
        set(t, r, "金额", "12.50");
    }
    auto layout = bindLayout(Layout::Ledger, t, {{"kmdmku", &codes}, {"sgdwku", &teams}}, nullptr);
    ASSERT_TRUE(layout);
    // Only the rows the grid shows, in its order: the second line first.
    ASSERT_TRUE(exportRows(*layout, t, {1, 0}, path("ledger.xlsx"), nullptr));

    const QJsonArray book = readWorkbook(path("ledger.xlsx"));
    const QJsonArray head = sheetRow(book, 0, 1);
    QStringList names;
    for (int c = 0; c < head.size(); ++c) names << value(head, c).toString();
    // Linked columns stand among the ledger's own and are headed like them, by field name.
    EXPECT_EQ(names,
              QString("日期 料单编号 摘要 材料编号 材料名称 规格 单位 队伍名称 收支 单价 数量 金额 收料人 发料人")
                  .split(' '));

    // Row 2 holds table row 1 and row 3 table row 0, as the list {1, 0} ordered them.
    const QJsonArray first = sheetRow(book, 0, 2), second = sheetRow(book, 0, 3);
    EXPECT_EQ(value(first, 3).toString(), "0999999");
    EXPECT_TRUE(first[4].isNull()) << "no material record: blank name";
    EXPECT_EQ(value(second, 3).toString(), "0101001");
    EXPECT_EQ(kind(second, 3), "s");
    EXPECT_EQ(format(second, 3), "@");
    // Text as stored, trailing blanks included.
    EXPECT_EQ(value(second, 1).toString(), "000012      ");
    EXPECT_EQ(value(second, 4).toString().trimmed(), "圆钢");
    EXPECT_EQ(value(second, 7).toString().trimmed(), "钢筋班");
    // The date is a real date cell, not text that looks like one.
    EXPECT_EQ(kind(second, 0), "d");
    EXPECT_EQ(value(second, 0).toString(), "2025-03-07");
    // Zero-blank off: a zero quantity is written.
    EXPECT_EQ(kind(second, 10), "n");
    EXPECT_EQ(value(second, 10).toDouble(), 0);
    EXPECT_EQ(value(second, 11).toDouble(), 12.5);

    const QJsonObject widths = book[0].toObject()["widths"].toObject();
    EXPECT_NEAR(widths["A"].toDouble(), 10, 1);
    EXPECT_NEAR(widths["C"].toDouble(), 20, 1);
    const QJsonObject formats = book[0].toObject()["formats"].toObject();
    // Codes are kept as text, or a spreadsheet would drop the leading zeros of 000012.
    EXPECT_EQ(formats["B"].toString(), "@");
    EXPECT_EQ(formats["D"].toString(), "@");
    // 摘要 is text as well, but its column is not one the layout formats as such.
    EXPECT_NE(formats["C"].toString(), "@");
}

TEST_F(ExportTest, ZeroBlankRuleLeavesZerosOutButWritesEmptyText) {
    Table yeku = catalogueTable(u"yeku");
    Table codes = catalogueTable(u"kmdmku");
    int r = codes.appendBlank();
    set(codes, r, "材料编号", "0101001");
    set(codes, r, "材料名称", "圆钢"); // 规格 stays empty
    r = yeku.appendBlank();
    set(yeku, r, "材料编号", "0101001");
    set(yeku, r, "BYSRJE", "35.20"); // BYSRSL stays 0
    // No material has the code 0101小计, so this line finds no record to link to.
    r = yeku.appendBlank();
    set(yeku, r, "材料编号", "0101小计");
    set(yeku, r, "BYSRJE", "35.20");
    auto layout = bindLayout(Layout::Balance, yeku, {{"kmdmku", &codes}}, nullptr);
    ASSERT_TRUE(layout);
    ASSERT_TRUE(exportRows(*layout, yeku, allRows(yeku), path("balance.xlsx"), nullptr));

    const QJsonArray book = readWorkbook(path("balance.xlsx"));
    const QJsonArray detail = sheetRow(book, 0, 2), subtotal = sheetRow(book, 0, 3);
    EXPECT_EQ(value(detail, 0).toString().trimmed(), "0101001");
    EXPECT_EQ(format(detail, 0), "@");
    ASSERT_FALSE(detail[2].isNull()) << "an empty text field is written, as blanks";
    EXPECT_TRUE(value(detail, 2).toString().trimmed().isEmpty());
    EXPECT_TRUE(detail[10].isNull()) << "本月收入数量 0 is left empty";
    EXPECT_EQ(value(detail, 11).toDouble(), 35.2);
    EXPECT_EQ(value(subtotal, 0).toString().trimmed(), "0101小计");
    // Without a linked record the cells are missing altogether. The detail line differs: its
    // record exists with an empty 规格, so that cell is written.
    EXPECT_TRUE(subtotal[1].isNull() && subtotal[2].isNull() && subtotal[3].isNull());
}

TEST_F(ExportTest, ComputedColumnsAreWholeNumbersAndEmptyWhenZero) {
    Table hkhz = catalogueTable(u"hkhz");
    Table suppliers = catalogueTable(u"hysbmku");
    struct Case {
        const char* supplied;
        const char* paid;
        // Holds no value where the cell must be left empty.
        std::optional<double> written;
    };
    // The column is supplied less paid, rounded to a whole number with halves going away from
    // zero: 12.50 gives 13 and -12.50 gives -13. The zero test comes after rounding, so 100.00 -
    // 100.49 = -0.49 becomes 0 and leaves the cell empty.
    const Case cases[] = {{"112.50", "100.00", 13},
                          {"100.00", "112.50", -13},
                          {"80.00", "80.00", std::nullopt},
                          {"100.00", "100.49", std::nullopt},
                          {"100.00", "0.00", 100}};
    for (const Case& c : cases) {
        const int r = hkhz.appendBlank();
        set(hkhz, r, "hysbh", "001");
        set(hkhz, r, "je", c.supplied);
        set(hkhz, r, "fkje", c.paid);
    }
    auto layout = bindLayout(Layout::Arrears, hkhz, {{"hysbmku", &suppliers}}, nullptr);
    ASSERT_TRUE(layout);
    ASSERT_TRUE(exportRows(*layout, hkhz, allRows(hkhz), path("arrears.xlsx"), nullptr));
    // Five cases, in rows 2 to 6 under the heading.
    const QJsonArray book = readWorkbook(path("arrears.xlsx"), {2, 3, 4, 5, 6});
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QJsonArray row = sheetRow(book, 0, i + 2);
        SCOPED_TRACE(cases[i].supplied + std::string(" - ") + cases[i].paid);
        // An empty last cell may be cut from the row or be there as null, and both count as empty.
        if (cases[i].written)
            EXPECT_EQ(value(row, 4).toDouble(), *cases[i].written);
        else
            EXPECT_TRUE(row.size() < 5 || row[4].isNull());
    }
}

TEST_F(ExportTest, ConsumptionSheetHasThreeHeadingRowsAndNamedTeamColumns) {
    Table wzbb = catalogueTable(u"wzbb");
    Table codes = catalogueTable(u"kmdmku"), teams = catalogueTable(u"sgdwku");
    int r = teams.appendBlank();
    set(teams, r, "队伍编号", "7");
    set(teams, r, "队伍名称", "木工一队");
    for (const char* code : {"0101001", "0101002"}) {
        r = wzbb.appendBlank();
        set(wzbb, r, "材料编号", QString::fromUtf8(code));
        set(wzbb, r, "SL2", "3");
        set(wzbb, r, "DWBH2", "7");
    }
    wzbb.setDeleted(0, true);
    auto layout = consumptionLayout(wzbb, codes, teams, 2, QStringLiteral("2025年3月   物资材料消耗报表"), nullptr);
    ASSERT_TRUE(layout);
    // With two teams the sheet has 14 columns: the second team begins at column 10 and 本月结存 at
    // column 12.
    EXPECT_EQ(layout->columns.size(), 14u);
    ASSERT_TRUE(exportRows(*layout, wzbb, allRows(wzbb), path("consumption.xlsx"), nullptr));
    const QJsonArray book = readWorkbook(path("consumption.xlsx"), {1, 2, 3, 4});
    EXPECT_EQ(value(sheetRow(book, 0, 1), 0).toString(), "2025年3月   物资材料消耗报表");
    EXPECT_EQ(value(sheetRow(book, 0, 2), 10).toString(), "木工一队");
    EXPECT_EQ(value(sheetRow(book, 0, 3), 10).toString(), "数量");
    EXPECT_EQ(value(sheetRow(book, 0, 2), 12).toString(), "本月结存");
    // The marked first row is skipped: data begins in row 4 with the second.
    EXPECT_EQ(value(sheetRow(book, 0, 4), 0).toString().trimmed(), "0101002");
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 4);
    // The rows above A4, all three headings, stay in view.
    EXPECT_EQ(book[0].toObject()["freeze"].toString(), "A4");
}

TEST_F(ExportTest, CancellingStopsWithTheRowsWrittenAndAnUnwritableFileIsReported) {
    Table t({{"材料编号", FieldType::Char, 7}});
    // Enough rows for progress to be reported well before the end.
    for (int i = 0; i < 5000; ++i) t.setText(t.appendBlank(), 0, QStringLiteral("0101001"), nullptr);
    ExportLayout layout;
    layout.columns = {{SheetColumn::From::Main, 0, -1, {}}};
    ExportResult result;
    QString error;
    // The progress function asks to stop by returning false. A cancelled export still returns
    // true; only the result's flag tells it from a finished one.
    ASSERT_TRUE(exportRows(layout, t, allRows(t), path("stopped.xlsx"), &error, &result,
                           [](long long done, long long) { return done < 2000; }));
    EXPECT_TRUE(result.cancelled);
    // A range, since the stop comes at the first report of 2000 rows or more, not at an exact row.
    EXPECT_GE(result.records, 2000);
    EXPECT_LT(result.records, 5000);
    // The rows reported are the rows in the file, under the header, and the sheet is whole.
    const QJsonArray book = readWorkbook(path("stopped.xlsx"), {-1});
    ASSERT_EQ(book.size(), 1);
    // The layout names no headings, yet a heading row is written, hence the 1 added.
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), result.records + 1);
    EXPECT_EQ(value(sheetRow(book, 0, int(result.records) + 1), 0).toString(), "0101001");

    // A missing folder is not made for the clerk: the export fails and gives a reason.
    EXPECT_FALSE(exportRows(layout, t, allRows(t), path("no/such/folder/x.xlsx"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A write that fails part-way (here the file size limit, as a full disk would) says so and
// leaves the workbook of that name as it was; a write that succeeds replaces it. Neither
// leaves a temporary file behind.
TEST_F(ExportTest, AFailedWriteKeepsTheOldWorkbook) {
    Table t({{"摘要", FieldType::Char, 40}, {"金额", FieldType::Numeric, 14, 2}});
    // Enough varied rows to push the workbook past the 64 KiB limit set below; the multiplications
    // scatter the numbers, because a workbook is a zip file and repeated rows would shrink to
    // little.
    for (int i = 0; i < 20000; ++i) {
        const int r = t.appendBlank();
        t.setText(r, 0, QStringLiteral("领用第%1号").arg(i * 7919 % 100003), nullptr);
        t.setNumber(r, 1, Decimal(i * 104729LL % 1000003, 2), nullptr);
    }
    ExportLayout layout;
    layout.columns = {{SheetColumn::From::Main, 0, -1, {}}, {SheetColumn::From::Main, 1, -1, {}}};
    const QString book = path("book.xlsx");
    {
        // The inner block closes the file, so its bytes are on disk before the export starts.
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the previous workbook");
    }
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the export can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard one stays as it was, so the process may raise the
    // soft limit again.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    // The outcome is kept and checked only after the limit and the signal handler are back. An
    // ASSERT here could leave the test early with the limit still on for the tests that follow.
    const bool ok = exportRows(layout, t, allRows(t), book, &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(book)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("文件过大"))) << error.toStdString();
    QFile f(book);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "the previous workbook");
    f.close();
    // Hidden files are listed too, as a temporary file may well have a name that starts with a
    // dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"});

    ASSERT_TRUE(exportRows(layout, t, allRows(t), book, &error)) << error.toStdString();
    // 20000 records and the heading, so the new workbook is complete and has taken the place of
    // the old bytes.
    EXPECT_EQ(readWorkbook(book, {1})[0].toObject()["maxRow"].toInt(), 20001);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"});
}

// Every declared layout binds to the catalogue's tables with the column count its screen
// exports: a wrong position or field name shows up here, not in front of a clerk.
// A code table whose code is a date cannot be looked up by code: refused with its name.
TEST(ExportLayouts, ACodeTableKeyedByADateIsRefused) {
    const Table yeku(catalogue::find(u"yeku")->fields);
    // The field names are those the layout looks for and only the key's type is wrong, so the
    // refusal can come from nothing else.
    const Table codes({{"材料编号", FieldType::Date, 8, 0},
                       {"材料名称", FieldType::Char, 10, 0},
                       {"规格", FieldType::Char, 10, 0},
                       {"单位", FieldType::Char, 4, 0}});
    QString error;
    EXPECT_FALSE(bindLayout(Layout::Balance, yeku, {{"kmdmku", &codes}}, &error));
    // The message must name both the table and its key field.
    EXPECT_TRUE(error.contains("kmdmku") && error.contains("材料编号")) << error.toStdString();
}

TEST(ExportLayouts, EveryLayoutBindsToTheCatalogueTables) {
    // The number of columns expected for each layout; a layout added to the specs needs its entry
    // here, or the at() below throws.
    const std::map<Layout, int> columns = {{Layout::Balance, 18},      {Layout::MaterialCodes, 5},
                                           {Layout::Ledger, 14},       {Layout::Store, 14},
                                           {Layout::Teams, 7},         {Layout::TeamUsage, 12},
                                           {Layout::Consumption, 8},   {Layout::Suppliers, 3},
                                           {Layout::Payables, 12},     {Layout::PriceDifferences, 10},
                                           {Layout::Plans, 9},         {Layout::PlanTotalNeed, 9},
                                           {Layout::Arrears, 5},       {Layout::Payments, 5},
                                           {Layout::AuditByMonth, 14}, {Layout::AuditAllMonths, 14},
                                           {Layout::PlanPerTeam, 9}};
    ASSERT_EQ(layoutSpecs().size(), 17u);
    // Holds every catalogue table for the whole test, because the related maps and the bound
    // layouts keep pointers to them. All are added before the first pointer is taken.
    std::map<QString, Table> tables;
    for (const TableDef& d : catalogue::tables()) tables.emplace(d.name, Table(d.fields));
    for (const LayoutSpec& spec : layoutSpecs()) {
        SCOPED_TRACE(spec.caption.toStdString());
        std::map<QString, const Table*> related;
        for (const RelationSpec& r : spec.relations) related[r.table] = &tables.at(r.table);
        const Table& main = tables.at(spec.mainTable);
        QString error;
        auto layout = bindLayout(spec, main, related, &error);
        ASSERT_TRUE(layout) << error.toStdString();
        EXPECT_EQ(int(layout->columns.size()), columns.at(spec.id));
        for (const SheetColumn& c : layout->columns) {
            // A field index counts within the table its column comes from, so a linked column is
            // checked against its related table and not the main one.
            const Table* t =
                c.from == SheetColumn::From::Related ? layout->relations[std::size_t(c.relation)].table : &main;
            // Computed columns are worked out and not read from one field, so their index is not
            // checked.
            if (c.from != SheetColumn::From::Computed) {
                EXPECT_LT(c.field, t->fieldCount());
            }
        }
        const auto header = headerRows(*layout, main);
        ASSERT_FALSE(header.empty());
        // Each column needs its heading, or the headings would stand over the wrong figures.
        EXPECT_EQ(header[0].size(), int(layout->columns.size()));
    }
}

} // namespace
