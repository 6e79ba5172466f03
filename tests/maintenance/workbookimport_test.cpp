// SPDX-License-Identifier: GPL-3.0-or-later
// A month's slips and opening balances brought in from workbooks and CSV files.

#include "fixture.h"
#include "maintenance/workbookimport.h"
#include "period/posting.h"
#include "slips/trialbalance.h"
#include "store/fields.h"
#include "store/gbk.h"

#include <QProcess>

using namespace maintest;
using namespace tess::maintenance;

namespace {

// Builds workbooks and CSV files in a scratch folder and takes them through two steps: planImport
// turns a sheet into rows ready to store plus a list of refusals, and commitImport writes a plan
// whose rows all fit. The tests check the plan first, then the dBase files, snapshots and messages
// that the commit leaves. The helper plan() keeps the outcome of its latest call in planOk and
// planError, so they must be read before the next call. The message recorder is shared by the
// commits of a test, so its answers are scripted before the commit that asks.
const QString kHeading = "日期,料单编号,摘要,材料编号,队伍,收支,单价,数量,金额,收料人,发料人,供应商编号\n";

// Gives the tests two materials and one supplier to check sheets against. A sheet naming another
// code is refused unless its plan may add codes.
class WorkbookImport : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The last value of a material is its short code. The sheets with the standard heading
        // carry no short code, so a YG65 or SN in a planned row shows that it was looked up here.
        fill("kmdmku", {{"0101001", "圆钢", "Φ6.5", "吨", "YG65"}, {"0302015", "水泥", "P.O 42.5", "袋", "SN"}});
        fill("hysbmku", {{"001", "永安建材", "YAJC"}});
    }
    enum class Coding { Utf8, Utf8Bom, Gbk };
    // Writes the text in the chosen coding and returns the path. Using a name again replaces the
    // earlier sheet, which the loops below rely on.
    QString csv(const QString& name, const QString& text, Coding coding = Coding::Utf8) {
        QByteArray bytes;
        if (coding == Coding::Gbk) {
            std::string b;
            // The result is checked so that text which cannot be encoded fails here, and does not
            // look like a fault in the reading of the sheet.
            EXPECT_TRUE(gbk::encode(text, b));
            bytes = QByteArray::fromStdString(b);
        } else {
            bytes = (coding == Coding::Utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
        }
        const QString path = tmp.filePath(name);
        writeBytes(path, bytes);
        return path;
    }
    // Plans an import without writing to the tables. The map is text such as "编号=料单编号", and an
    // empty one leaves the columns to their headings. The plan is returned even when planning
    // failed, so a test checks planOk before it trusts the rows.
    ImportPlan plan(ImportKind kind, const QString& path, Period p, const QString& map = {}, bool addCodes = false) {
        ImportRequest req{kind, path, p, {}, addCodes};
        QString e;
        // A mistake in a test's own map is reported here, apart from the planning errors that some
        // tests expect.
        EXPECT_TRUE(parseMap(map, kind, &req.map, &e)) << e.toStdString();
        ImportPlan out;
        // False means that the sheet as a whole could not be used, for example for want of a
        // needed column. Rows that cannot be stored leave it true and are listed in the plan's
        // refusals.
        planOk = planImport(app, req, &out, &e);
        planError = e;
        return out;
    }
    // Gives the planned rows as text, fields in table order joined by " | ", so that one
    // comparison covers the blank fields and the number of decimals too.
    static QStringList stored(const ImportPlan& p) {
        QStringList out;
        for (int r = 0; r < p.rows.rowCount(); ++r) out << rowText(p.rows, r);
        return out;
    }
    // Reads a stored file back in the same text form. A file that does not open gives an empty
    // list, so the caller's comparison fails without touching a missing table.
    QStringList fileRows(const QString& name) const {
        QString e;
        auto t = Table::open(data(name), OpenMode::ReadOnly, &e);
        QStringList out;
        if (!t) return out;
        for (int r = 0; r < t->rowCount(); ++r) out << rowText(*t, r);
        return out;
    }
    bool planOk = false;
    QString planError;
    const Period march{2025, 3};
};

TEST_F(WorkbookImport, HeadingsNameTheirFieldsWhateverTheirForm) {
    const struct {
        const char* heading;
        ImportKind kind;
        SheetField field;
    } cases[] = {
        {"材料编号", ImportKind::Slips, SheetField::Code},
        {" 编码 ", ImportKind::Slips, SheetField::Code},
        {"代码", ImportKind::Opening, SheetField::Code},
        {"数　量", ImportKind::Slips, SheetField::Quantity}, // an ideographic blank inside
        {"摘   要", ImportKind::Slips, SheetField::Summary},
        {"收／支", ImportKind::Slips, SheetField::Direction}, // full-width solidus
        {"支", ImportKind::Slips, SheetField::Direction},
        {"队伍", ImportKind::Slips, SheetField::Team},
        {"ＪＭ", ImportKind::Slips, SheetField::ShortCode},
        {"hysbh", ImportKind::Slips, SheetField::Supplier},
        {"规格型号", ImportKind::Opening, SheetField::Spec},
        {"本月结存数量", ImportKind::Opening, SheetField::Quantity},
        {"结存金额", ImportKind::Opening, SheetField::Amount},
        {"结存数量", ImportKind::Slips, SheetField::None}, // a slip has no closing figures
        {"日期", ImportKind::Opening, SheetField::None},
        {"备注", ImportKind::Slips, SheetField::None},
    };
    for (const auto& c : cases) EXPECT_EQ(fieldOfHeading(QString::fromUtf8(c.heading), c.kind), c.field) << c.heading;

    std::vector<ColumnChoice> map;
    QString e;
    // Entries are split at the comma and blanks around the names are dropped. 不导入 is a valid
    // target that gives SheetField::None, which is how a column is set aside on purpose.
    EXPECT_TRUE(parseMap("物品 = 材料编码, 备注=不导入", ImportKind::Slips, &map, &e));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].heading, "物品");
    EXPECT_EQ(map[0].field, SheetField::Code);
    EXPECT_EQ(map[1].field, SheetField::None);
    // Three ways to be wrong: no equals sign, a field that does not exist, and no heading before
    // the sign.
    for (const char* bad : {"物品", "物品=重量", "=数量"}) {
        EXPECT_FALSE(parseMap(QString::fromUtf8(bad), ImportKind::Slips, &map, &e)) << bad;
        EXPECT_FALSE(e.isEmpty());
    }
}

TEST_F(WorkbookImport, AMapReassignsTheColumnsTheHeadingsDoNotName) {
    // "编号" would be taken for the code; here it is the slip number, and the code is "物品".
    const QString path = csv("m.csv",
                             "日期,编号,物品,队伍,收支,单价,数量,材料编号\n"
                             "2025-03-02,R001,0101001,1,收,3500,2,旧编号\n");
    auto p = plan(ImportKind::Slips, path, march);
    EXPECT_FALSE(planOk); // without the map the sheet has no slip number
    EXPECT_TRUE(planError.contains("料单编号")) << planError.toStdString();

    // 材料编号 has to be set aside as well. Its heading names the code by itself, and the code is to
    // come from 物品 (0101001), not from the 旧编号 in that column.
    p = plan(ImportKind::Slips, path, march, "编号=料单编号,物品=材料编号,材料编号=不导入");
    ASSERT_TRUE(planOk) << planError.toStdString();
    ASSERT_TRUE(p.fits()) << refusalText(p.refusals[0]).toStdString();
    // The sheet has no amount column, so the amount is worked out: 2 × 3500 = 7000.00. Fields
    // without a column stay blank.
    EXPECT_EQ(stored(p),
              QStringList{"2025-03-02 | R001 |  | 0101001 | 1 | 收 | 3500.0000 | 2.000 | 7000.00 |  |  |  | YG65 | "});

    // A title above the headings is passed over.
    writeBytes(path, "2025年3月料单,,\n\n" + readBytes(path));
    p = plan(ImportKind::Slips, path, march, "编号=料单编号,物品=材料编号,材料编号=不导入");
    ASSERT_TRUE(planOk) << planError.toStdString();
    // Rows are counted from 1 as a spreadsheet shows them, and the blank line counts too: title 1,
    // blank 2, headings 3, first data row 4.
    EXPECT_EQ(p.headingRow, 3);
    ASSERT_EQ(p.sheetRows, std::vector<int>{4});

    // A map entry for a heading the sheet does not have fails the whole plan. Ignoring it would
    // leave the user's wish unmet without a word.
    p = plan(ImportKind::Slips, path, march, "重量=数量");
    EXPECT_FALSE(planOk);
    EXPECT_TRUE(planError.contains("重量"));
}

// Row 2 is good, so it must be missing from the refusals. Rows whose date, receiver, issuer or
// supplier differ readably from row 2 have slip numbers of their own; under R001 they would also
// break the rule that a slip's lines share one header, and a second reason would be added.
TEST_F(WorkbookImport, EveryRowThatCannotBeStoredIsNamedWithItsReasonAndNothingIsWritten) {
    const QString path =
        csv("faults.csv", kHeading +
                              "2025-03-02,R001,购入,0101001,1,收,3500,2,7000,张三,李四,001\n"
                              "2025-03-02,R001,购入,9999999,1,收,3500,2,7000,张三,李四,001\n"
                              "2025-03-02,R001,购入,0101001,1,收,3500,2,7000.02,张三,李四,001\n"
                              "2025-04-01,R005,购入,0101001,1,收,3500,2,7000,张三,李四,001\n"
                              "2025-03-02,R006,购入,0101001,1,收,3500,2,7000,张三三三三三三三三,李四,\n"
                              "2025-03-02,R001,购入,0101001,1,入,3500,2,7000,张三,李四,001\n"
                              "2025-03-02,R001,购入,0101001,1,收,3500,两吨,,张三,李四,001\n"
                              "2025-03-02,R001,购入,0101001,1,收,,2,,张三,李四,001\n"
                              "2025-03-02,R010,购入,0101001,0,支,3500,2,7000,张三,,\n"
                              "三月二日,R001,购入,0101001,1,收,3500,2,7000,张三,李四,001\n"
                              "2025-03-02,R012,购入,0101001,1,收,3500,2,7000,张三,李四,009\n"
                              "\n"
                              "2025-03-02,,购入,0101001,1,收,3500,2.0004,,张三,李四,\n");
    auto p = plan(ImportKind::Slips, path, march);
    ASSERT_TRUE(planOk) << planError.toStdString();
    // Worked cases: the amount in row 4 is 0.02 away from 2 × 3500, more than the one 分 allowed.
    // The name in row 6 has nine characters of two bytes each, 18 against a width of 16. Row 14
    // has two faults, and both are given in one refusal.
    const struct {
        int row;
        const char* reason;
    } expected[] = {
        {3, "材料编号 9999999 不在材料编号库中"},
        {4, "金额 7000.02 与 数量 × 单价 = 7000.00 相差超过一分"},
        {5, "日期 2025-04-01 不在 2025年3月"},
        {6, "收料人“张三三三三三三三三”有 18 个字节，超过字段的 16 个字节"},
        {7, "收支“入”既不是“收”也不是“支”"},
        {8, "数量“两吨”不是数字"},
        {9, "单价为空"},
        {10, "队伍编号必须填写,且不能为0"},
        {11, "日期“三月二日”无法识别"},
        {12, "供应商编号 009 不在供应商库中"},
        {14, "数量 2.0004 的小数多于 3 位；料单编号为空"},
    };
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(p.refusals.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(p.refusals[i].row, expected[i].row);
        EXPECT_EQ(p.refusals[i].reason, QString::fromUtf8(expected[i].reason));
    }
    EXPECT_EQ(p.unknownCodes, QStringList{"9999999"});
    // The blank line is no data row, though it keeps its place in the count: rows 2 to 12 and row
    // 14 make 12, of which 11 are refused.
    EXPECT_EQ(p.dataRows, 12);
    const QStringList preview = previewLines(p, 5);
    EXPECT_TRUE(preview.contains("不能导入 第 5 行：日期 2025-04-01 不在 2025年3月"));
    // The closing line gives the totals of the plan, not of the lines shown above it.
    EXPECT_EQ(preview.last(), "共 12 行，其中 11 行不能导入；没有写入任何数据");

    // One refused row holds back the good one too. The refusal comes before a snapshot is taken
    // and before the month's file is created.
    EXPECT_EQ(commitImport(app, p, messages), ImportOutcome::Refused);
    EXPECT_FALSE(QFile::exists(data("2025WZ3.dbf")));
    EXPECT_TRUE(snapshots::list(app).empty());
}

// A slip's date, receiver, issuer and supplier belong to the slip as a whole, so a later line may
// not change them. Material and team belong to the line and differ here without complaint.
TEST_F(WorkbookImport, LinesOfOneSlipMustAgreeOnItsHeader) {
    // This is sheet row 2, the line the others of slip 000003 are measured against, hence the "第 2
    // 行" in the reasons.
    const QString first = "2025-03-02,000003,购入,0101001,1,收,3500,2,7000,张三,李四,001\n";
    const struct {
        const char* line; // the slip's second line, sheet row 4
        const char* reason;
    } cases[] = {
        {"2025-03-05,000003,购入,0302015,2,收,20,5,100,张三,李四,001",
         "料单 000003 的日期 2025-03-05 与第 2 行的 2025-03-02 不同"},
        {"2025-03-02,000003,购入,0302015,2,收,20,5,100,王五,李四,001",
         "料单 000003 的收料人 王五 与第 2 行的 张三 不同"},
        {"2025-03-02,000003,购入,0302015,2,收,20,5,100,张三,,001", "料单 000003 的发料人 （空） 与第 2 行的 李四 不同"},
        {"2025-03-02,000003,购入,0302015,2,收,20,5,100,张三,李四,",
         "料单 000003 的供应商编号 （空） 与第 2 行的 001 不同"},
        {"2025-03-05,000003,购入,0302015,2,收,20,5,100,张三,李四,",
         "料单 000003 的日期 2025-03-05 与第 2 行的 "
         "2025-03-02 不同；料单 000003 的供应商编号 （空） "
         "与第 2 行的 001 不同"},
    };
    for (const auto& c : cases) {
        // Row 3 is another slip with a header of its own; row 5 agrees with row 2 (a supplier
        // cell that lost its leading zeros reads as the same supplier).
        const QString path = csv("slip.csv", kHeading + first + "2025-03-09,000004,领用,0302015,3,支,20,1,20,,,\n" +
                                                 QString::fromUtf8(c.line) + "\n" +
                                                 "2025-03-02,000003,购入,0302015,1,收,20,1,20,张三,李四,1\n");
        auto p = plan(ImportKind::Slips, path, march);
        ASSERT_TRUE(planOk) << planError.toStdString();
        // A line with two differences still gives one refusal, with the reasons joined. That row 5
        // is accepted after a faulty row 4 shows that the comparison is with the slip's first
        // line, not with the line before.
        ASSERT_EQ(p.refusals.size(), 1u) << c.line;
        EXPECT_EQ(p.refusals[0].row, 4);
        EXPECT_EQ(p.refusals[0].reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(commitImport(app, p, messages), ImportOutcome::Refused);
        // The loop depends on this as well: a month's file left by one case would change what the
        // next plan finds.
        EXPECT_FALSE(QFile::exists(data("2025WZ3.dbf")));
    }
}

// The same text is planned from three codings and must give the same rows. The importer is not
// told the coding, so it has to find it from the bytes.
TEST_F(WorkbookImport, CsvInUtf8OrGbkReadsAlike) {
    // A quoted summary with a comma and a quote, full-width digits, a code kept as a number.
    const QString text = kHeading +
                         "2025-03-02,R001,\"购入,\"\"急用\"\"\",0101001,1,收,3500,２,,张三,李四,1\n"
                         "2025/3/5,I001,领用,302015,3,支,0.45,100,45.00,王五,,\n";
    // What is put in order on the way: ２ becomes 2.000, the blank amount becomes 7000.00, 2025/3/5
    // becomes 2025-03-05, and codes get their lost zeros back, 302015 as 0302015 and supplier 1 as
    // 001.
    const QStringList want = {
        "2025-03-02 | R001 | 购入,\"急用\" | 0101001 | 1 | 收 | 3500.0000 | 2.000 | 7000.00 | 张三 | 李四 | 001 | YG65 "
        "| ",
        "2025-03-05 | I001 | 领用 | 0302015 | 3 | 支 | 0.4500 | 100.000 | 45.00 | 王五 |  |  | SN | "};
    // The byte order mark is a case of its own because, left in place, it would stick to the first
    // heading and 日期 would not be recognised.
    for (const Coding c : {Coding::Utf8, Coding::Utf8Bom, Coding::Gbk}) {
        SCOPED_TRACE(int(c));
        const auto p = plan(ImportKind::Slips, csv("s.csv", text, c), march);
        ASSERT_TRUE(planOk) << planError.toStdString();
        ASSERT_TRUE(p.fits()) << refusalText(p.refusals[0]).toStdString();
        EXPECT_EQ(stored(p), want);
    }
}

// Both workbook formats must give the same rows as each other, with dates and numbers coming from
// typed cells instead of text.
TEST_F(WorkbookImport, XlsxAndXlsReadAlike) {
    // Written by another program: dates as dates, figures and codes as numbers.
    const QString xlsx = tmp.filePath("s.xlsx");
    QProcess py;
    // Needs python3 at this path with openpyxl installed. The second row holds its material and
    // supplier codes as numbers, so their leading zeros are gone before the importer sees them.
    py.start("/usr/bin/python3",
             {"-c",
              "import openpyxl, sys, datetime\nwb = openpyxl.Workbook()\nws = wb.active\n"
              "ws.append(['日期','料单编号','摘要','材料编号','队伍','收支','单价','数量','金额','收料人','发料人','"
              "供应商编号'])\n"
              "d = datetime.datetime\n"
              "ws.append([d(2025,3,2),'R001','购入圆钢','0101001',1,'收',3500,2,7000,'张三','李四','001'])\n"
              "ws.append([d(2025,3,2),'R001','购入水泥',302015,1,'收',0.45,100,45,'张三','李四',1])\n"
              "ws.append([d(2025,3,5),'I001','基础领用','0101001',3,'支',3500,1.5,5250,'王五',None,None])\n"
              "for c in ws['A']: c.number_format = 'yyyy-mm-dd'\n"
              "wb.save(sys.argv[1])\n",
              xlsx});
    // Also false when the interpreter could not be started, so a machine without it fails here and
    // not at the missing workbook.
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QStringList want = {
        "2025-03-02 | R001 | 购入圆钢 | 0101001 | 1 | 收 | 3500.0000 | 2.000 | 7000.00 | 张三 | 李四 | 001 | YG65 | ",
        "2025-03-02 | R001 | 购入水泥 | 0302015 | 1 | 收 | 0.4500 | 100.000 | 45.00 | 张三 | 李四 | 001 | SN | ",
        "2025-03-05 | I001 | 基础领用 | 0101001 | 3 | 支 | 3500.0000 | 1.500 | 5250.00 | 王五 |  |  | YG65 | "};
    // The .xls file is kept in the source tree and is not built by the script. Whoever changes the
    // script's rows must change that file and the expected rows with them.
    for (const QString& path : {xlsx, QStringLiteral(TESS_SOURCE_DIR "/tests/maintenance/slips.xls")}) {
        SCOPED_TRACE(path.toStdString());
        const auto p = plan(ImportKind::Slips, path, march);
        ASSERT_TRUE(planOk) << planError.toStdString();
        ASSERT_TRUE(p.fits()) << refusalText(p.refusals[0]).toStdString();
        EXPECT_EQ(stored(p), want);
    }
}

// Two rows share the new code 0401001, and a third row has the new code 0401002 without a name.
// This tells apart counting rows, counting codes and being able to add a code.
TEST_F(WorkbookImport, UnknownCodesGoIntoTheCodeTableOnlyWhenAskedInTheSameStep) {
    const QString path = csv("new.csv",
                             "日期,料单编号,材料编号,名称,规格,单位,队伍,收支,单价,数量\n"
                             "2025-03-02,R001,0401001,砂子,中砂,方,1,收,80,10\n"
                             "2025-03-03,R002,0401001,砂子,中砂,方,1,收,80,5\n"
                             "2025-03-03,R002,0401002,,,,1,收,80,5\n");
    auto p = plan(ImportKind::Slips, path, march);
    ASSERT_TRUE(planOk);
    // A code is listed once however many rows use it: three rows are refused, but two codes are
    // unknown.
    EXPECT_EQ(p.unknownCodes, (QStringList{"0401001", "0401002"}));
    ASSERT_EQ(p.refusals.size(), 3u);
    EXPECT_EQ(p.refusals[0].reason, "材料编号 0401001 不在材料编号库中");

    // With adding allowed, a new code no longer refuses its rows, provided that the sheet gives a
    // name to store with it.
    p = plan(ImportKind::Slips, path, march, {}, true);
    ASSERT_EQ(p.refusals.size(), 1u); // no name to add it under
    EXPECT_EQ(p.refusals[0].row, 4);
    EXPECT_TRUE(p.refusals[0].reason.contains("没有它的材料名称"));

    // Cuts the sheet where the nameless row begins, leaving the two rows of 0401001.
    writeBytes(path, readBytes(path).left(readBytes(path).lastIndexOf("2025-03-03,R002,0401002")));
    p = plan(ImportKind::Slips, path, march, {}, true);
    ASSERT_TRUE(p.fits());
    ASSERT_EQ(commitImport(app, p, messages), ImportOutcome::Imported) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(messages.texts().last(), "导入成功：2 行料单已写入 2025WZ3.dbf，材料编号库增加 1 个编号");
    const auto codes = rowsOf("kmdmku");
    // The two codes from SetUp and one new one: both slip lines use 0401001, but it is added a
    // single time. Its short code stays blank, since the sheet gives none.
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[2], "0401001|砂子|中砂|方|");
    EXPECT_EQ(fileRows("2025WZ3.dbf").size(), 2);
    // One snapshot holds both files as they were (the month's file was not there).
    const auto snaps = snapshots::list(app);
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].action, "import-slips");
    EXPECT_EQ(snaps[0].files, QStringList{"data/kmdmku.dbf"});
    EXPECT_EQ(snaps[0].absent, QStringList{"data/2025WZ3.dbf"});
}

// Adding to a month needs a Yes, and the question defaults to No. The test goes through a first
// import, a refusal by the clerk, an addition, and a slip number that is already taken.
TEST_F(WorkbookImport, AMonthThatHasSlipsTakesMoreOnlyWhenTheClerkSaysSo) {
    ASSERT_EQ(
        commitImport(app,
                     plan(ImportKind::Slips,
                          csv("a.csv", kHeading + "2025-03-01,A001,期初,0101001,1,收,3500,1,3500,张三,,\n"), march),
                     messages),
        ImportOutcome::Imported);
    // Kept as bytes, so that the check after the No notices a change anywhere in the file, its
    // header included.
    const QByteArray before = readBytes(data("2025WZ3.dbf"));
    const QString more = csv("b.csv", kHeading + "2025-03-04,B001,领用,0101001,2,支,3500,1,3500,王五,,\n");
    auto p = plan(ImportKind::Slips, more, march);
    // The plan already knows what the month holds. The question put at the commit gives this
    // count.
    EXPECT_TRUE(p.targetExists);
    EXPECT_EQ(p.existingRows, 1);

    // Clears what the first import recorded, so that entries[0] is the question of the commit
    // below.
    messages.entries.clear();
    messages.script({Answer::No});
    EXPECT_EQ(commitImport(app, p, messages), ImportOutcome::Declined);
    EXPECT_EQ(messages.entries[0].text, "2025年3月已有料单 1 行。把工作簿中的 1 行料单追加在后面吗？（选“否”不导入）");
    EXPECT_EQ(messages.entries[0].kind, BoxKind::YesNoDefaultNo);
    EXPECT_EQ(readBytes(data("2025WZ3.dbf")), before);

    // The same plan is committed again: a No neither uses it up nor changes what it would write.
    messages.script({Answer::Yes});
    EXPECT_EQ(commitImport(app, p, messages), ImportOutcome::Imported);
    const QStringList rows = fileRows("2025WZ3.dbf");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].contains("A001"));
    EXPECT_TRUE(rows[1].contains("B001"));

    // A slip number the month has already would join that slip: refused.
    p = plan(ImportKind::Slips, csv("c.csv", kHeading + "2025-03-09,A001,追加,0101001,2,支,3500,1,3500,王五,,\n"),
             march);
    // Found while planning, before a question is asked. The number is looked up in the month's
    // file, as it occurs once in the sheet itself.
    ASSERT_EQ(p.refusals.size(), 1u);
    EXPECT_EQ(p.refusals[0].reason, "料单编号 A001 的料单2025年3月已经有了，不能再导入同号的料单");
}

// An opening balance holds one row for a material and is replaced as a whole. Slips are different:
// there a material may come again and new rows are added at the end.
TEST_F(WorkbookImport, OpeningBalancesAreStoredAsTheOpeningScreenSavesThemAndReplacedOnlyOnYes) {
    const Period feb{2025, 2};
    const QString path = csv("o.csv",
                             "材料编码,名称,期初数量,单价,期初金额\n"
                             "0302015,水泥,200,0.45,90\n"
                             "101001,圆钢,3,3500,\n"
                             "0302015,水泥,1,0.45,0.45\n");
    // The sheet gives three rows for two materials, because 101001 stands for 0101001 and 0302015
    // comes twice. The later of the two is refused.
    auto p = plan(ImportKind::Opening, path, feb);
    ASSERT_TRUE(planOk) << planError.toStdString();
    ASSERT_EQ(p.refusals.size(), 1u);
    EXPECT_EQ(p.refusals[0].row, 4);
    EXPECT_EQ(p.refusals[0].reason, "材料编号 0302015 与第 2 行重复");

    // Drops the repeated row, so that the rest of the sheet can be committed.
    writeBytes(path, readBytes(path).left(readBytes(path).lastIndexOf("0302015,水泥,1")));
    p = plan(ImportKind::Opening, path, feb);
    ASSERT_TRUE(p.fits());
    ASSERT_EQ(commitImport(app, p, messages), ImportOutcome::Imported);
    // In code order; the closing figures are also the year's opening ones; every other figure 0.
    EXPECT_EQ(fileRows("2025ye2.dbf"),
              (QStringList{"0101001 | 3.000 | 10500.00 | 0.000 | 0.00 | 0.000 | 0.00 | 0.000 | 0.00 | 0.000 | 0.00 | "
                           "0.000 | 0.00 | 3.000 | 10500.00 | YG65",
                           "0302015 | 200.000 | 90.00 | 0.000 | 0.00 | 0.000 | 0.00 | 0.000 | 0.00 | 0.000 | 0.00 | "
                           "0.000 | 0.00 | 200.000 | 90.00 | SN"}));

    const QByteArray before = readBytes(data("2025ye2.dbf"));
    // Quantity and amount are enough for a balance; the price column may be missing.
    p = plan(ImportKind::Opening, csv("o2.csv", "材料编号,数量,金额\n0101001,1,3500\n"), feb);
    messages.entries.clear();
    EXPECT_EQ(commitImport(app, p, messages), ImportOutcome::Declined); // 否 is the default
    EXPECT_EQ(messages.entries[0].text, "2025年2月余额表已存在,用工作簿中的余额替换它吗?");
    EXPECT_EQ(messages.entries[0].kind, BoxKind::YesNoDefaultNo);
    EXPECT_EQ(readBytes(data("2025ye2.dbf")), before);
    messages.script({Answer::Yes});
    EXPECT_EQ(commitImport(app, p, messages), ImportOutcome::Imported);
    // One row is left of two. The old balance of 0302015 is gone, which shows a replacement and
    // not a merge.
    EXPECT_EQ(fileRows("2025ye2.dbf").size(), 1);
}

// Takes imported data through the trial balance and the posting, to show that both steps accept
// the rows as they were stored.
TEST_F(WorkbookImport, ImportedSlipsBalanceAndPostLikeTypedOnes) {
    // February's closing balance is what March starts from, so it has to be there before the
    // posting: 3.000 of 0101001 worth 10500.00.
    ASSERT_EQ(
        commitImport(app, plan(ImportKind::Opening, csv("o.csv", "材料编号,数量,金额\n0101001,3,10500\n"), {2025, 2}),
                     messages),
        ImportOutcome::Imported);
    const auto p = plan(ImportKind::Slips,
                        csv("s.csv", kHeading + "2025-03-02,R001,购入,0101001,1,收,3500,2,7000,张三,李四,001\n"
                                                "2025-03-05,I001,领用,0101001,3,支,3500,2,7000,王五,,\n"
                                                "2025-03-06,R002,购入,0302015,1,收,0.45,100,45,张三,,\n"),
                        march);
    ASSERT_TRUE(p.fits()) << refusalText(p.refusals[0]).toStdString();
    ASSERT_EQ(commitImport(app, p, messages), ImportOutcome::Imported);

    // The receipt and the issue at one price match; the lone receipt is left.
    Table wzku = test::blankTable(u"wzku");
    EXPECT_EQ(slips::trialMonth(app, "2025", "3", wzku, messages), slips::TrialOutcome::Unbalanced);
    ASSERT_EQ(wzku.rowCount(), 1);
    EXPECT_EQ(wzku.trimmed(0, fld::料单编号), "R002");

    // The trial balance above ended Unbalanced, yet the month can be posted: a receipt without an
    // issue is stock that remains.
    ASSERT_TRUE(period::postMonth(app, march, messages)) << messages.texts().join('\n').toStdString();
    QString e;
    auto ye = Table::open(data("2025ye3.dbf"), OpenMode::ReadOnly, &e);
    ASSERT_TRUE(ye) << e.toStdString();
    const int r = ye->findFirst(fld::材料编号, u"0101001");
    ASSERT_GE(r, 0);
    // Decimal takes the digits and the number of decimals, so Decimal(2000, 3) is 2.000. The month
    // adds up as 3.000 + 2.000 − 2.000 = 3.000, and the value as 10500 + 7000 − 7000 = 10500.00.
    EXPECT_EQ(ye->number(r, fld::BYSRSL), Decimal(2000, 3));
    EXPECT_EQ(ye->number(r, fld::BYCKSL), Decimal(2000, 3));
    EXPECT_EQ(ye->number(r, fld::BYJZSL), Decimal(3000, 3));
    EXPECT_EQ(ye->number(r, fld::BYJZJE), Decimal(1050000, 2));
}

// A month file another dBase writer made, with narrower fields: the sheet is checked against its
// widths and the lines are added to it in its own layout, which that writer still reads.
TEST_F(WorkbookImport, AMonthFileOfAnotherWriterIsCheckedAndAddedToInItsOwnLayout) {
    const QString month = data("2025WZ3.dbf");
    // Runs a script and returns its exit code with both output streams joined, so that a Python
    // error shows up in the failure message.
    const auto py = [](const QString& script, const QStringList& args) {
        QProcess p;
        p.start("/usr/bin/python3", QStringList{"-c", script} + args);
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    // Needs the Python dbf package. The receiver has 8 bytes here and the price 2 decimals,
    // against the 16 bytes and 4 decimals of a month file the importer creates itself.
    auto made = py(R"py(
import dbf, datetime, sys
t = dbf.Table(sys.argv[1], "日期 D; 料单编号 C(6); 摘要 C(20); 材料编号 C(7); 队伍编号 N(2,0); 收支 C(2); "
              "单价 N(10,2); 数量 N(10,3); 金额 N(12,2); 收料人 C(8); 发料人 C(8); HYSBH C(3); JM C(10)",
              codepage="cp936", dbf_type="db3")
t.open(dbf.READ_WRITE)
t.append((datetime.date(2025, 3, 1), "A001", "期初", "0101001", 1, "收", 3500, 1, 3500, "张三", "", "", "YG65"))
t.close()
)py",
                   {month});
    ASSERT_EQ(made.first, 0) << made.second.toStdString();
    const QString sheet = csv("s.csv", kHeading +
                                           "2025-03-04,B002,领用,0101001,2,支,3500,1,3500,王五五五五,,\n"
                                           "2025-03-04,B001,领用,0101001,2,支,12.345,1,,王五,,\n"
                                           "2025-03-04,B001,领用,0101001,2,支,3500,1,3500,王五,,\n");
    // The first two rows would fit the importer's own layout and are refused because of this
    // file's widths: five characters make 10 bytes against 8, and 12.345 has three decimals
    // against 2. The third row fits.
    auto p = plan(ImportKind::Slips, sheet, march);
    ASSERT_EQ(p.refusals.size(), 2u);
    EXPECT_EQ(p.refusals[0].reason, "收料人“王五五五五”有 10 个字节，超过字段的 8 个字节");
    EXPECT_EQ(p.refusals[1].reason, "单价 12.345 的小数多于 2 位");

    writeBytes(sheet, (kHeading + "2025-03-04,B001,领用,0101001,2,支,3500,1,3500,王五,,\n").toUtf8());
    p = plan(ImportKind::Slips, sheet, march);
    ASSERT_TRUE(p.fits());
    // The file already holds A001, so the commit asks before it adds the line.
    messages.script({Answer::Yes});
    ASSERT_EQ(commitImport(app, p, messages), ImportOutcome::Imported);
    // Read back with the library that made the file. Had the layout been changed or the text
    // stored in another coding, the old row or the new one would not print as expected.
    const auto back =
        py("import dbf, sys\nt = dbf.Table(sys.argv[1], codepage='cp936')\nt.open()\n"
           "for r in t: print(r['料单编号'].strip(), r['收料人'].strip(), r['金额'])\n",
           {month});
    ASSERT_EQ(back.first, 0) << back.second.toStdString();
    EXPECT_EQ(back.second, "A001 张三 3500.0\nB001 王五 3500.0\n");
}

} // namespace
