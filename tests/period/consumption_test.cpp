// SPDX-License-Identifier: GPL-3.0-or-later
// The consumption report: wzbb computed from a month's balance and slip files, its workbook
// read back, and the command that runs both.

#include "period/consumption.h"
#include "queries/readback.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "support/appfolder.h"
#include "support/printers.h"
#include "support/process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using period::ConsumptionOutcome;

namespace {

// Dereferences the parse result unchecked, so it is for literals known to be valid numbers.
Decimal d(const char* s) { return *Decimal::parse(s); }

// One slip line. The direction comes last and defaults to 支, the lines that count as drawn by a
// team; a receipt has to say 收.
struct Issue {
    const char16_t* code;
    int team;
    const char* qty;
    const char* amount;
    const char16_t* dir = u"支";
};

struct Stock {
    const char16_t* code;
    const char* openQty = "0";
    const char* openAmt = "0";
    const char* inQty = "0";
    const char* inAmt = "0";
    const char* closeQty = "0";
    const char* closeAmt = "0";
};

// Builds a balance table with the catalogue's own fields. Each row, even an all-zero one, also
// gets a year figure of 5, so a row counts as empty by the figures the report shows and not by
// everything in the balance. Field errors are not checked here; a wrong name would show up as a
// missing figure in the tests.
Table balanceOf(const std::vector<Stock>& rows) {
    Table t(catalogue::find(u"yeku")->fields);
    QString e;
    for (const Stock& s : rows) {
        const int r = t.appendBlank();
        t.setText(r, u"材料编号", s.code, &e);
        t.setNumber(r, u"SYJZSL", d(s.openQty), &e);
        t.setNumber(r, u"SYJZJE", d(s.openAmt), &e);
        t.setNumber(r, u"BYSRSL", d(s.inQty), &e);
        t.setNumber(r, u"BYSRJE", d(s.inAmt), &e);
        t.setNumber(r, u"BYJZSL", d(s.closeQty), &e);
        t.setNumber(r, u"BYJZJE", d(s.closeAmt), &e);
        // Year figures the report does not carry.
        t.setNumber(r, u"NCYESL", d("5"), &e);
    }
    return t;
}

// Each line gets the same slip number, as the report groups by material and team and not by slip.
Table slipsOf(const std::vector<Issue>& lines) {
    Table t(catalogue::find(u"wzku")->fields);
    QString e;
    for (const Issue& l : lines) {
        const int r = t.appendBlank();
        t.setText(r, u"料单编号", u"1", &e);
        t.setText(r, u"材料编号", l.code, &e);
        t.setText(r, u"收支", l.dir, &e);
        t.setNumber(r, u"队伍编号", Decimal::fromInt(l.team), &e);
        t.setNumber(r, u"数量", d(l.qty), &e);
        t.setNumber(r, u"金额", d(l.amount), &e);
    }
    return t;
}

Table wzbbTable() { return Table(catalogue::find(u"wzbb")->fields); }

// A row of wzbb as "field=value" for the fields named, deleted rows starting with '*'.
QString row(const Table& t, const char16_t* code, std::initializer_list<const char*> fields) {
    // Deleted rows are searched too, which is how a marked row can be told from one that was never
    // written: "*SYJZSL=0.000" against "(none)".
    const int r = t.findFirst(0, code, true);
    if (r < 0) return QStringLiteral("(none)");
    QStringList out;
    for (const char* f : fields)
        out << QStringLiteral("%1=%2").arg(f, t.display(r, t.fieldIndex(QString::fromUtf8(f))));
    return (t.isDeleted(r) ? QStringLiteral("*") : QString()) + out.join(' ');
}

// Goes by rowCount, so rows marked as deleted are listed along with the live ones. The tests use
// this to show that marking a row does not remove it.
QStringList codes(const Table& t) {
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r) out << t.trimmed(r, 0);
    return out;
}

// Three teams (numbers 10, 2, 5) draw materials; team 7 only receives; one material has
// stock and no movement, one has nothing at all, one is issued without a balance row.
class ConsumptionTest : public ::testing::Test {
protected:
    // The rows are out of code order on purpose, because the report has to sort them.
    Table balance = balanceOf({
        {u"0201001", "10", "300.00", "0", "0", "4", "120.00"},
        {u"0101002", "0", "0", "8", "80.00", "8", "80.00"}, // received by team 7 only
        {u"0101001", "20", "200.00", "10", "100.00", "12", "120.00"},
        {u"0301001", "0", "0", "0", "0", "0", "0"},         // nothing at all
        {u"0401001", "3", "30.00", "0", "0", "3", "30.00"}, // stock, no movement
    });
    // Teams come as 10, 2, 5, so neither order of appearance nor sorting as text, which also puts
    // 10 first, gives the expected 2, 5, 10.
    Table slips = slipsOf({
        {u"0101001", 10, "5", "50.00"},
        {u"0201001", 2, "4", "120.00"},
        {u"0101001", 2, "10", "100.00"},
        {u"0101001", 2, "-2", "-20.00"}, // a return, netted
        {u"0201001", 5, "2", "60.00"},
        {u"0101001", 5, "1", "10.00"},
        {u"0101002", 7, "8", "80.00", u"收"},
        {u"0901001", 10, "1", "9.00"}, // no balance row: left out
    });
    Table wzbb = wzbbTable();
    RecordingMessages messages;
};

TEST_F(ConsumptionTest, TeamsGetColumnPairsInAscendingNumberAndZeroRowsAreMarked) {
    const period::ConsumptionReport r = period::computeConsumption(&balance, &slips, wzbb, messages);
    ASSERT_EQ(r.outcome, ConsumptionOutcome::Done) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.entries.empty());
    EXPECT_EQ(messages.statuses, (QStringList{period::countingStatus(), period::countedStatus()}));
    // Teams 2, 5 and 10. Team 7 has a receipt and no issue, so it takes no column pair.
    EXPECT_EQ(r.teamColumns, 3);
    EXPECT_EQ(r.marked, 1);
    // Code order, every balance row kept.
    EXPECT_EQ(codes(wzbb), (QStringList{"0101001", "0101002", "0201001", "0301001", "0401001"}));
    // Team 2 drew 10 and returned 2, so its pair shows 8.000 and 80.00. The closing 12.000 is the
    // balance row's own figure, carried over as it stands: the slips alone would give 20 + 10 - 14
    // = 16.
    EXPECT_EQ(row(wzbb, u"0101001",
                  {"SYJZSL", "BYSRJE", "SL1", "JE1", "DWBH1", "SL2", "JE2", "DWBH2", "SL3", "JE3", "DWBH3", "BYJZSL",
                   "BYJZJE"}),
              "SYJZSL=20.000 BYSRJE=100.00 SL1=8.000 JE1=80.00 DWBH1=2 SL2=1.000 JE2=10.00 DWBH2=5 SL3=5.000 JE3=50.00 "
              "DWBH3=10 BYJZSL=12.000 BYJZJE=120.00");
    // A pair belongs to the same team in each row, but the team number is filled in only where
    // that team drew the material. Team 10 drew none of this one, so the third pair stays at zero
    // and so does DWBH3.
    EXPECT_EQ(row(wzbb, u"0201001", {"SL1", "DWBH1", "SL2", "JE2", "SL3", "DWBH3"}),
              "SL1=4.000 DWBH1=2 SL2=2.000 JE2=60.00 SL3=0.000 DWBH3=0");
    // Received only: no team figure anywhere; still a row, not marked.
    EXPECT_EQ(row(wzbb, u"0101002", {"BYSRSL", "SL1", "SL2", "SL3", "SL4", "DWBH4"}),
              "BYSRSL=8.000 SL1=0.000 SL2=0.000 SL3=0.000 SL4=0.000 DWBH4=0");
    EXPECT_EQ(row(wzbb, u"0401001", {"SYJZSL", "SL1", "BYJZSL"}), "SYJZSL=3.000 SL1=0.000 BYJZSL=3.000");
    EXPECT_EQ(row(wzbb, u"0301001", {"SYJZSL"}), "*SYJZSL=0.000");
    // The balance rows decide which materials appear; a slip for a material without one adds no
    // row.
    EXPECT_EQ(row(wzbb, u"0901001", {"SL1"}), "(none)");
}

TEST_F(ConsumptionTest, MissingFilesStopWithTheirMessages) {
    // An earlier report stays when the balance file is missing.
    wzbb.setText(wzbb.appendBlank(), 0, u"0999999", nullptr);
    // Nothing may be written before the balance is known to be there, or a failed run would wipe
    // the last good report.
    auto r = period::computeConsumption(nullptr, &slips, wzbb, messages);
    EXPECT_EQ(r.outcome, ConsumptionOutcome::NoBalance);
    EXPECT_FALSE(r.exportable());
    EXPECT_EQ(codes(wzbb), QStringList{"0999999"});

    // Here the balance rows are already in the report when the missing slips stop the work. The
    // old row 0999999 is gone, the five balance rows stand without team figures, and the result
    // may still be exported.
    r = period::computeConsumption(&balance, nullptr, wzbb, messages);
    EXPECT_EQ(r.outcome, ConsumptionOutcome::NoSlips);
    EXPECT_TRUE(r.exportable());
    EXPECT_EQ(r.teamColumns, 0);
    EXPECT_EQ(codes(wzbb).size(), 5);
    // Marking comes after the slips are counted, so even the all-zero 0301001 stays live when the
    // work stops here.
    EXPECT_EQ(wzbb.liveRowCount(), 5); // nothing marked
    // Both calls share one recorder, so the messages are in call order and entry 1 is the one
    // about the slips.
    EXPECT_EQ(messages.texts(), (QStringList{period::noBalanceMessage(), period::noSlipsMessage()}));
    EXPECT_EQ(messages.entries[1].kind, BoxKind::Notice);
}

TEST_F(ConsumptionTest, MoreTeamsThanColumnPairsIsRefusedNotCut) {
    // A report table of two pairs; three teams drew materials.
    std::vector<FieldDef> f = {{"材料编号", FieldType::Char, 10},     {"SYJZSL", FieldType::Numeric, 16, 3},
                               {"SYJZJE", FieldType::Numeric, 16, 2}, {"BYSRSL", FieldType::Numeric, 16, 3},
                               {"BYSRJE", FieldType::Numeric, 16, 2}, {"SL1", FieldType::Numeric, 16, 3},
                               {"JE1", FieldType::Numeric, 16, 2},    {"SL2", FieldType::Numeric, 16, 3},
                               {"JE2", FieldType::Numeric, 16, 2},    {"DWBH1", FieldType::Numeric, 2},
                               {"DWBH2", FieldType::Numeric, 2},      {"BYJZSL", FieldType::Numeric, 16, 3},
                               {"BYJZJE", FieldType::Numeric, 16, 2}};
    Table small(f);
    // The capacity is read from the table's own fields, not from a constant: SL1 to SL2 with their
    // partners make two.
    EXPECT_EQ(period::teamCapacity(small), 2);
    EXPECT_EQ(period::teamCapacity(wzbb), catalogue::kReportTeams);
    const auto r = period::computeConsumption(&balance, &slips, small, messages);
    EXPECT_EQ(r.outcome, ConsumptionOutcome::TooManyTeams);
    EXPECT_FALSE(r.exportable());
    // The team count is compared with the capacity before any row is added, so a refusal leaves no
    // half-filled report.
    EXPECT_EQ(small.rowCount(), 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("本月领料的施工队伍有3个，报表最多只能容纳2个，不能统计")});

    // Two teams fit exactly.
    RecordingMessages quiet;
    // Uses the same small table after the refusal, with a recorder of its own so that the earlier
    // message does not count against this run.
    Table two = slipsOf({{u"0101001", 4, "1", "10.00"}, {u"0201001", 9, "1", "30.00"}});
    EXPECT_EQ(period::computeConsumption(&balance, &two, small, quiet).teamColumns, 2);
    EXPECT_TRUE(quiet.entries.empty());
}

class ConsumptionFolderTest : public ::testing::Test {
protected:
    // Writes the files both tests need on disk: names for materials and teams, March's balance and
    // slips, and the saved variables. Setup is done here and not in a constructor because the
    // ASSERT macros need a void function, and gtest skips the test body when one of them fails.
    void SetUp() override {
        app = test::makeAppFolder(tmp.filePath("app"));
        test::fillTable(
            app, u"kmdmku",
            {{"0101001", "螺纹钢", "Φ12", "吨"}, {"0201001", "水泥", "P.O42.5", "吨"}, {"0301001", "木方", "", "方"}});
        test::fillTable(app, u"sgdwku", {{"2", "钢筋一队"}, {"10", "木工十队"}});
        QString e;
        // One ordinary row, 20 + 10 - 15 = 15; one of zeros, which must be marked and left out of
        // the workbook; and one with a receipt alone, whose large amount shows that no digits are
        // lost.
        Table bal = balanceOf({{u"0101001", "20", "200.00", "10", "100.00", "15", "150.00"},
                               {u"0201001", "0", "0", "0", "0", "0", "0"},
                               {u"0301001", "0", "0", "2", "1234567.50", "2", "1234567.50"}});
        ASSERT_TRUE(bal.saveAs(QDir(app.data()).filePath(march.balanceFile()), &e));
        Table sl = slipsOf({{u"0101001", 10, "5", "50.00"}, {u"0101001", 2, "10", "100.00"}});
        ASSERT_TRUE(sl.saveAs(QDir(app.data()).filePath(march.slipFile()), &e));
        QFile vars(QDir(app.root()).filePath("gdbl.json"));
        ASSERT_TRUE(vars.open(QIODevice::WriteOnly));
        // The organisation name has a blank on both sides to show how the title treats it. The
        // data reaches the disk when vars closes at the end of this function, before a command is
        // started.
        vars.write(R"({"vnf":"2025","vyf":"3","vczy":"","vdwmc":" 第三工程处 "})");
    }
    // Runs the program as a separate process on the test folder. The folder option goes before the
    // command name and the case's own arguments after it.
    test::Outcome run(const QStringList& args) {
        return test::tessaline(QStringList{QStringLiteral("--app-dir"), app.root(), QStringLiteral("consumption")} +
                               args);
    }
    // Rows count from 1 as in the sheet, columns from 0, so row 4, column 8 is cell I4. A blank
    // cell gives a null value, which turns into empty text; the heading lists can therefore write
    // "" for blanks.
    QJsonValue cell(const QJsonArray& book, int r, int c) {
        const QJsonValue v = test::sheetRow(book, 0, r)[c];
        return v.isNull() ? QJsonValue() : v.toObject()[QStringLiteral("v")];
    }

    QTemporaryDir tmp;
    AppDir app;
    Period march{2025, 3};
};

TEST_F(ConsumptionFolderTest, WorkbookHasTheTitleTeamHeadingsAndBlankZeros) {
    RecordingMessages messages;
    const auto r = period::consumeMonth(app, march, messages);
    ASSERT_EQ(r.outcome, ConsumptionOutcome::Done);
    QString e;
    // consumeMonth leaves the report in the folder's wzbb, as the screen does.
    auto wzbb = Table::open(catalogue::pathOf(app, u"wzbb"), OpenMode::ReadOnly, &e);
    ASSERT_TRUE(wzbb) << e.toStdString();
    EXPECT_EQ(wzbb->rowCount(), 3);
    // The cement row is all zero: still in the table, but marked, hence three rows and two live.
    EXPECT_EQ(wzbb->liveRowCount(), 2);
    auto codes = Table::open(catalogue::pathOf(app, u"kmdmku"), OpenMode::ReadOnly, &e);
    auto teams = Table::open(catalogue::pathOf(app, u"sgdwku"), OpenMode::ReadOnly, &e);
    const QString path = tmp.filePath("report.xlsx");
    // The month is given as typed, "03 ", and the title keeps the zero while dropping the blank:
    // 2025年03月. The command test passes "3" and gets 2025年3月.
    ASSERT_TRUE(period::writeConsumptionWorkbook(
        *wzbb, r.teamColumns, *codes, *teams, period::consumptionTitle(Period::typed(" 2025", "03 "), " 第三工程处 "),
        path, &e))
        << e.toStdString();

    const QJsonArray book = test::readWorkbook(path, {1, 2, 3, 4, 5});
    ASSERT_EQ(book.size(), 1);
    EXPECT_EQ(cell(book, 1, 0).toString(), "2025年03月   第三工程处物资材料消耗报表");
    // Four text columns, then pairs of quantity and amount. A pair's heading stands over its first
    // column and the second is blank. Team names follow the team numbers, 2 before 10, so columns
    // 8 and 9 are team 2 and columns 10 and 11 team 10.
    const QStringList row2 = {"材料编号", "材料名称", "规格型号", "单    位", "上月库存", "",         "本月收入",
                              "",         "钢筋一队", "",         "木工十队", "",         "本月结存", ""};
    const QStringList row3 = {"",     "",     "",     "",     "数量", "金额", "数量",
                              "金额", "数量", "金额", "数量", "金额", "数量", "金额"};
    for (int c = 0; c < row2.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(cell(book, 2, c).toString(), row2[c]);
        EXPECT_EQ(cell(book, 3, c).toString(), row3[c]);
    }
    // Data from row 4; the all-zero cement row is skipped; zeros are blank.
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 5);
    EXPECT_EQ(cell(book, 4, 0).toString().trimmed(), "0101001");
    EXPECT_EQ(cell(book, 4, 1).toString().trimmed(), "螺纹钢");
    EXPECT_EQ(cell(book, 4, 3).toString().trimmed(), "吨");
    EXPECT_EQ(cell(book, 4, 4).toDouble(), 20);
    EXPECT_EQ(cell(book, 4, 8).toDouble(), 10);
    EXPECT_EQ(cell(book, 4, 9).toDouble(), 100);
    EXPECT_EQ(cell(book, 4, 10).toDouble(), 5);
    EXPECT_EQ(cell(book, 4, 13).toDouble(), 150);
    // The timber row moves up to row 5 because the skipped cement row leaves no gap.
    EXPECT_EQ(cell(book, 5, 0).toString().trimmed(), "0301001");
    EXPECT_TRUE(cell(book, 5, 4).isNull());
    EXPECT_TRUE(cell(book, 5, 8).isNull());
    EXPECT_EQ(cell(book, 5, 7).toDouble(), 1234567.5);
    // Code, name and unit columns are text.
    const QJsonObject formats = book[0].toObject()["formats"].toObject();
    for (const char* c : {"A", "B", "D"}) EXPECT_EQ(formats[c].toString(), "@") << c;
}

TEST_F(ConsumptionFolderTest, CommandComputesWritesTheWorkbookAndExitsByOutcome) {
    const QString path = tmp.filePath("cli.xlsx");
    // The same March data, now through the command line. The team columns must come out as they do
    // when the functions are called directly.
    test::Outcome r = run({"2025", "3", "--xlsx", path});
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(period::countedStatus()));
    EXPECT_TRUE(r.out.contains(QStringLiteral("数据导出完成......")));
    const QJsonArray book = test::readWorkbook(path, {1, 2});
    // The title takes the organisation name from the saved variables.
    EXPECT_EQ(cell(book, 1, 0).toString(), "2025年3月   第三工程处物资材料消耗报表");
    EXPECT_EQ(cell(book, 2, 10).toString(), "木工十队");

    // Exit code 1 stands for a proper request that the data cannot satisfy, such as April without
    // a balance file. Code 2 stands for arguments that are refused: month 13, a missing month, an
    // unknown option.
    struct Case {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"2025", "4"}, 1, "本月材料汇总台帐不存在"},
        {{"2025", "13"}, 2, "月份"},
        {{"2025"}, 2, "consumption YEAR MONTH"},
        {{"2025", "3", "--pdf", "x"}, 2, "consumption YEAR MONTH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        // Both output streams are joined, so a case need not say which one carries its message.
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.says))) << (r.out + r.err).toStdString();
    }
    // Without the slip file: the balance rows stay in wzbb, and the command says it stopped.
    QFile::remove(findFile(app.data(), march.slipFile()));
    // This has to come last, as the slip file is gone from here on. The outcome can be exported,
    // yet the command still exits with 1, so a script can tell it from a full report.
    r = run({"2025", "3"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(period::noSlipsMessage()));
}

} // namespace
