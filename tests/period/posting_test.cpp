// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/posting.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "support/folder.h"
#include "support/printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <map>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

using namespace tess;

namespace {

// Runs month posting and the monthly summary against real DBF tables in a temporary folder and
// compares the files and messages they leave with figures worked out by hand or by a plain
// reference loop. A test first writes the month before and the month's slips, then calls the
// period function, then reopens the result by name, so the inputs must be on disk before the call.
// The fixture holds the folder and the recorded messages that its helpers and the test share. The
// summary tests build on the same fixture, and the large cases recompute the result one line at a
// time to check work that is spread over several cores.
Decimal d(const char* s) { return *Decimal::parse(s); }

// Quantity and amount stay as text so that a test states the exact decimals, such as
// 9999999999.999, without passing through floating point. The team defaults to 1 because posting
// tests do not look at it; the summary tests set it, as it is part of their key.
struct Slip {
    const char16_t* code;
    const char16_t* dir;
    const char* qty;
    const char* amount;
    int team = 1;
};

// Closing figures have no default because the next month opens from them. The cumulative in and
// out figures default to 0, so a test names them only when it checks that they are carried on.
struct Balance {
    const char16_t* code;
    const char* closeQty;
    const char* closeAmt;
    const char* cumInQty = "0";
    const char* cumInAmt = "0";
    const char* cumOutQty = "0";
    const char* cumOutAmt = "0";
};

class PeriodFixture : public ::testing::Test {
protected:
    // Only these two codes are registered here. Tests use 0909009 as a code that no table knows,
    // so adding it here would remove the notice they expect.
    void SetUp() override {
        app = test::makeAppFolder(tmp.filePath("app"));
        addMaterial(u"0101001", u"螺纹钢", u"RBW");
        addMaterial(u"0101002", u"圆钢", u"YG");
    }

    // The two empty cells keep the last argument in the fifth column, from which posting later
    // fills JM in the balance row.
    void addMaterial(const char16_t* code, const char16_t* name, const char16_t* jm) {
        test::fillTable(app, u"kmdmku",
                        {{QString::fromUtf16(code), QString::fromUtf16(name), {}, {}, QString::fromUtf16(jm)}});
    }

    // The lines share slip number 1. Writing the same month again replaces its slips: the
    // reposting test writes a receipt of 1, then one of 5, and expects 10 + 5 = 15, not 16.
    void writeSlips(const Period& p, const std::vector<Slip>& lines) {
        std::vector<test::SlipLine> out;
        for (const Slip& s : lines)
            out.push_back({.slip = "1",
                           .code = QString::fromUtf16(s.code),
                           .team = QString::number(s.team),
                           .dir = QString::fromUtf16(s.dir),
                           .qty = s.qty,
                           .amount = s.amount});
        test::writeSlips(app, p, out);
    }

    // The file name is passed in rather than a period, which lets a test store the previous
    // December under an upper-case name.
    void writeBalance(const QString& name, const std::vector<Balance>& rows) {
        std::vector<test::BalanceRow> out;
        for (const Balance& b : rows)
            out.push_back({QString::fromUtf16(b.code), b.closeQty, b.closeAmt, b.cumInQty, b.cumInAmt, b.cumOutQty,
                           b.cumOutAmt, "1", "1"});
        test::writeBalance(app, {}, out, name);
    }

    // A table that cannot be opened is recorded as a failure but does not end the test: the caller
    // receives an empty table, and its own row checks then fail too.
    Table open(const QString& name) {
        QString e;
        auto t = Table::open(findFile(app.data(), name), OpenMode::ReadOnly, &e);
        EXPECT_TRUE(t) << name.toStdString() << ": " << e.toStdString();
        return t ? std::move(*t) : Table();
    }

    // A file that cannot be opened gives an empty array, so a caller that goes on to index into
    // the bytes has to check the size first.
    QByteArray bytes(const QString& name) {
        QFile f(findFile(app.data(), name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // Balance row of a code as "field=value" pairs, for readable comparisons.
    QString row(const Table& t, const char16_t* code, std::initializer_list<const char*> fields) {
        // Looks in field 0 and takes the first match. A missing code comes back as the text
        // (none), so a failed comparison shows that the row is absent and no field is read at row
        // -1.
        const int r = t.findFirst(0, code);
        if (r < 0) return QStringLiteral("(none)");
        QStringList out;
        for (const char* f : fields)
            out << QStringLiteral("%1=%2").arg(f, t.display(r, t.fieldIndex(QString::fromUtf8(f))));
        return out.join(' ');
    }

    // Declared first and therefore destroyed last: the folder is removed only after the members
    // declared below it are gone.
    QTemporaryDir tmp;
    AppDir app;
    // Messages pile up over the calls of one test. A test that wants the messages of a single call
    // clears the entries before it.
    RecordingMessages messages;
};

// Neither February, March nor April is a January, so tests on these months stay clear of the
// new-year rules, which have tests of their own.
const Period kMar{2005, 3}, kApr{2005, 4}, kFeb{2005, 2};

} // namespace

// Opening 10 plus receipts 2 + 3 less issues 8 closes at 7; in amounts 100 + 60 - 90 = 70. The
// cumulative figures grow by the month's own: in 40 + 5 = 45 and 400 + 60 = 460, out 30 + 8 = 38
// and 300 + 90 = 390.
TEST_F(PeriodFixture, PostingWorkedExampleToTheFigure) {
    writeBalance(kFeb.balanceFile(), {{u"0101001", "10", "100.00", "40", "400.00", "30", "300.00"}});
    writeSlips(
        kMar,
        {{u"0101001", u"收", "2", "20.00"}, {u"0101001", u"收", "3", "40.00"}, {u"0101001", u"支", "8", "90.00"}});
    ASSERT_TRUE(period::postMonth(app, kMar, messages));
    EXPECT_EQ(messages.texts().join('|'), "登帐处理完毕");
    const Table b = open(kMar.balanceFile());
    ASSERT_EQ(b.rowCount(), 1);
    // NCYESL stays at 1.000 and does not take February's closing 10, because only a January
    // posting sets the year start.
    EXPECT_EQ(
        row(b, u"0101001",
            {"SYJZSL", "SYJZJE", "BYSRSL", "BYSRJE", "BYCKSL", "BYCKJE", "BYJZSL", "BYJZJE", "BNSRSL", "BNSRJE",
             "BNCKSL", "BNCKJE", "NCYESL"}),
        "SYJZSL=10.000 SYJZJE=100.00 BYSRSL=5.000 BYSRJE=60.00 BYCKSL=8.000 BYCKJE=90.00 BYJZSL=7.000 BYJZJE=70.00 "
        "BNSRSL=45.000 BNSRJE=460.00 BNCKSL=38.000 BNCKJE=390.00 NCYESL=1.000");
    const Table detail = open(kMar.detailFile());
    ASSERT_EQ(detail.rowCount(), 3);
    // The month number is what lets a later posting of March find and replace its own lines in the
    // year file.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(detail.number(r, u"月份"), Decimal::fromInt(3));
}

// January takes December's closing 10 and 100.00 both as its opening and as the year start. The
// cumulative receipts are not reset by posting: 40 + 1 = 41 and 400 + 12 = 412. The summary
// differs here, as its year figures start again in January.
TEST_F(PeriodFixture, JanuaryReadsDecemberOfTheYearBeforeAndSetsTheYearStart) {
    // The previous year's file has an upper-case name while the results are opened in lower case,
    // so posting has to find its input whichever way the name is written.
    writeBalance("2004YE12.DBF", {{u"0101001", "10", "100.00", "40", "400.00", "30", "300.00"}});
    writeSlips({2005, 1}, {{u"0101001", u"收", "1", "12.00"}});
    ASSERT_TRUE(period::postMonth(app, {2005, 1}, messages));
    const Table b = open("2005ye1.dbf");
    EXPECT_EQ(row(b, u"0101001", {"NCYESL", "NCYEJE", "SYJZSL", "BNSRSL", "BNSRJE", "BYJZSL", "BYJZJE"}),
              "NCYESL=10.000 NCYEJE=100.00 SYJZSL=10.000 BNSRSL=41.000 BNSRJE=412.00 BYJZSL=11.000 BYJZJE=112.00");
    // February keeps the year start as January set it.
    writeSlips({2005, 2}, {});
    ASSERT_TRUE(period::postMonth(app, {2005, 2}, messages));
    // February opens with January's closing 11 while the year start remains 10, which shows that
    // the two figures are carried separately.
    EXPECT_EQ(row(open("2005ye2.dbf"), u"0101001", {"NCYESL", "SYJZSL", "BYSRSL", "BYJZSL"}),
              "NCYESL=10.000 SYJZSL=11.000 BYSRSL=0.000 BYJZSL=11.000");
}

// None of these odd lines stops the posting. A code without an opening balance starts from zero
// and may close negative, an unknown code still gets a balance row, and a line whose direction is
// neither 收 nor 支 changes no figure.
TEST_F(PeriodFixture, NewCodesAdjustmentsAndUnknownCodes) {
    writeBalance(kFeb.balanceFile(), {{u"0101001", "10", "100.00"}});
    writeSlips(kMar, {{u"0101002", u"支", "4", "40.00"}, // issued, never received
                      {u"0101001", u"收", "0", "15.50"}, // adjustment: amount only
                      {u"0909009", u"收", "2", "2.00"},  // in no code table
                      {u"0909009", u"支", "1", "1.00"},
                      {u"0101001", u"退", "9", "9.00"}}); // not a direction: ignored
    ASSERT_TRUE(period::postMonth(app, kMar, messages));
    // 0909009 has two slip lines but brings one notice, and the notice comes before the closing
    // message.
    EXPECT_EQ(messages.texts().join('|'), "材料代码库中0909009不存在请用科目维护输入|登帐处理完毕");
    const Table b = open(kMar.balanceFile());
    ASSERT_EQ(b.rowCount(), 3);
    EXPECT_EQ(b.text(0, 0), "0101001") << "rows of the previous month first, in their order";
    // The adjustment moves the amount alone, 100 + 15.50 = 115.50, with the quantity still 10. Had
    // the 退 line been counted, its 9 would show in one of these figures.
    EXPECT_EQ(row(b, u"0101001", {"BYSRSL", "BYSRJE", "BYJZSL", "BYJZJE"}),
              "BYSRSL=0.000 BYSRJE=15.50 BYJZSL=10.000 BYJZJE=115.50");
    EXPECT_EQ(row(b, u"0101002", {"BYJZSL", "BYJZJE", "BNCKSL", "JM"}),
              "BYJZSL=-4.000 BYJZJE=-40.00 BNCKSL=4.000 JM=YG");
    // The unknown code closes at 2 - 1 = 1 with JM left empty, as there is no code table entry to
    // take it from.
    EXPECT_EQ(row(b, u"0909009", {"BYJZSL", "JM"}), "BYJZSL=1.000 JM=");
}

// Grouping by runs of equal stored text would split this code in two and lose part of its total.
// The lines of both spellings must add up: in 2 + 3 + 1 = 6, out 1, close 10 + 6 - 1 = 15, and in
// amounts 100 + 60 - 10 = 150.
TEST_F(PeriodFixture, ACodeStoredTwoWaysCountsEveryLineInTheClose) {
    writeBalance(kFeb.balanceFile(), {{u"010101", "10", "100.00"}});
    // " 010101" and "010101" are one code once trimmed, but sort apart, with another between.
    writeSlips(kMar, {{u" 010101", u"收", "2", "20.00"},
                      {u"010101", u"收", "3", "30.00"},
                      {u"010101", u"支", "1", "10.00"},
                      {u" 010101", u"收", "1", "10.00"},
                      {u" 010102", u"支", "1", "1.00"}});
    ASSERT_TRUE(period::postMonth(app, kMar, messages));
    const Table b = open(kMar.balanceFile());
    // Two rows mean one for 010101 under both spellings and one for 010102.
    ASSERT_EQ(b.rowCount(), 2);
    EXPECT_EQ(row(b, u"010101", {"BYSRSL", "BYSRJE", "BYCKSL", "BYJZSL", "BYJZJE"}),
              "BYSRSL=6.000 BYSRJE=60.00 BYCKSL=1.000 BYJZSL=15.000 BYJZJE=150.00");
}

// Posting opens from the month before and not from the month's own earlier result, so it can be
// repeated. In the year file it takes out the month's old lines before adding the new ones,
// leaving other months' lines in place.
TEST_F(PeriodFixture, RepostingReplacesTheMonthAndLeavesLaterMonthsAlone) {
    writeBalance(kFeb.balanceFile(), {{u"0101001", "10", "100.00"}});
    writeSlips(kMar, {{u"0101001", u"收", "1", "10.00"}});
    writeSlips(kApr, {{u"0101001", u"支", "2", "20.00"}});
    ASSERT_TRUE(period::postMonth(app, kMar, messages));
    ASSERT_TRUE(period::postMonth(app, kApr, messages));
    const QByteArray april = bytes(kApr.balanceFile());
    const QByteArray marchOnce = bytes(kMar.balanceFile());

    ASSERT_TRUE(period::postMonth(app, kMar, messages));
    // The first 32 bytes of a DBF file hold its last-update date among other things, so the
    // comparison starts behind them. April is compared whole further down, because that file must
    // not be written at all.
    EXPECT_EQ(bytes(kMar.balanceFile()).mid(32), marchOnce.mid(32)) << "posting twice gives the same balances";
    Table detail = open(kMar.detailFile());
    ASSERT_EQ(detail.rowCount(), 2) << "one copy of each month's lines";

    writeSlips(kMar, {{u"0101001", u"收", "5", "50.00"}, {u"0101002", u"收", "1", "1.00"}});
    ASSERT_TRUE(period::postMonth(app, kMar, messages));
    EXPECT_EQ(bytes(kApr.balanceFile()), april) << "later months are not rebuilt";
    detail = open(kMar.detailFile());
    QStringList months;
    for (int r = 0; r < detail.rowCount(); ++r) months << detail.display(r, detail.fieldIndex(u"月份"));
    // The new March lines may stand after April's in the file. Sorting makes the check depend on
    // which months are present and not on their order.
    months.sort();
    EXPECT_EQ(months.join(','), "3,3,4");
    EXPECT_EQ(row(open(kMar.balanceFile()), u"0101001", {"BYJZSL"}), "BYJZSL=15.000");

    // An empty month: balances carried, this month's movements 0, its detail lines gone.
    writeSlips(kMar, {});
    ASSERT_TRUE(period::postMonth(app, kMar, messages));
    EXPECT_EQ(row(open(kMar.balanceFile()), u"0101001", {"SYJZSL", "BYSRSL", "BYJZSL"}),
              "SYJZSL=10.000 BYSRSL=0.000 BYJZSL=10.000");
    // The one line left is April's.
    EXPECT_EQ(open(kMar.detailFile()).rowCount(), 1);
}

// Posting a month again while later months are posted: the clerk is asked, and 是 posts the
// later months again in order, so their balances carry the new figures; 否 leaves them.
TEST_F(PeriodFixture, RepostingAMonthAsksToPostTheLaterMonthsAgain) {
    const Period kMay{2005, 5};
    writeBalance(kFeb.balanceFile(), {{u"0101001", "10", "100.00"}});
    writeSlips(kMar, {{u"0101001", u"收", "1", "10.00"}});
    writeSlips(kApr, {{u"0101001", u"支", "2", "20.00"}});
    writeSlips(kMay, {{u"0101001", u"收", "4", "40.00"}});
    // The months go in order because each posting needs the balance file that the one before it
    // wrote.
    for (const Period& p : {kMar, kApr, kMay}) ASSERT_TRUE(period::postMonth(app, p, messages));
    // The answer is the last posted month, not the next one: after March it is May although April
    // is posted too. With nothing posted later the result is empty.
    EXPECT_EQ(period::lastPostedAfter(app, kMar), kMay);
    EXPECT_EQ(period::lastPostedAfter(app, kApr), kMay);
    EXPECT_EQ(period::lastPostedAfter(app, kMay), std::nullopt);

    writeSlips(kMar, {{u"0101001", u"收", "5", "50.00"}});
    const QByteArray april = bytes(kApr.balanceFile());
    RecordingMessages no;
    // The answer is scripted before the call, since postAsked puts its question while it runs.
    no.script({Answer::No});
    ASSERT_TRUE(period::postAsked(app, kMar, no));
    ASSERT_EQ(no.entries.size(), 2u);
    EXPECT_EQ(no.entries[0].text,
              "2005年4月至2005年5月已经登帐。重新登帐后，2005年3月以后各月的余额将不再正确，是否一并重新登帐？");
    EXPECT_EQ(no.entries[0].kind, BoxKind::YesNo);
    EXPECT_EQ(no.entries[1].text, "登帐处理完毕");
    EXPECT_EQ(bytes(kApr.balanceFile()), april) << "否 leaves the later months";
    // The old chain was 10 + 1 = 11, then 11 - 2 = 9, then 9 + 4 = 13. May still shows 13 although
    // March now closes at 15.
    EXPECT_EQ(row(open(kMay.balanceFile()), u"0101001", {"BYJZSL"}), "BYJZSL=13.000") << "still from the old March";

    RecordingMessages yes;
    yes.script({Answer::Yes});
    ASSERT_TRUE(period::postAsked(app, kMar, yes));
    // The question's wording is checked in the 否 case above, so here its own text stands in the
    // list and the check is that exactly one more box follows it. March and April report through
    // the status texts instead.
    EXPECT_EQ(yes.texts(), QStringList({yes.entries[0].text, "登帐处理完毕"})) << "one box at the end";
    EXPECT_TRUE(yes.statuses.contains("2005年3月登帐处理完毕")) << yes.statuses.join('|').toStdString();
    EXPECT_TRUE(yes.statuses.contains("2005年4月登帐处理完毕")) << yes.statuses.join('|').toStdString();
    // With the new March the chain is 10 + 5 = 15, then 15 - 2 = 13, then 13 + 4 = 17, so April
    // and May each open with the fresh closing figure of the month before.
    EXPECT_EQ(row(open(kApr.balanceFile()), u"0101001", {"SYJZSL", "BYJZSL"}), "SYJZSL=15.000 BYJZSL=13.000");
    EXPECT_EQ(row(open(kMay.balanceFile()), u"0101001", {"SYJZSL", "BYJZSL"}), "SYJZSL=13.000 BYJZSL=17.000");

    // The last month, or one whose next month is not posted: no question.
    RecordingMessages last;
    ASSERT_TRUE(period::postAsked(app, kMay, last));
    EXPECT_EQ(last.texts(), QStringList{"登帐处理完毕"});
}

TEST_F(PeriodFixture, MissingInputsStopWithTheirMessageAndChangeNothing) {
    writeSlips(kMar, {{u"0101001", u"收", "1", "10.00"}});
    // There is no February balance to open from. The message names the missing month and file, and
    // as February has no slips either, it does not suggest posting February.
    ASSERT_FALSE(period::postMonth(app, kMar, messages));
    EXPECT_EQ(messages.texts().last(),
              "上月材料总台帐件不存在,用初次建帐建立\n缺少2005年2月的材料总台帐（2005ye2.dbf）");
    // When the missing month has slips, posting it first is the way on.
    writeSlips(kFeb, {{u"0101001", u"收", "1", "10.00"}});
    ASSERT_FALSE(period::postMonth(app, kMar, messages));
    EXPECT_EQ(messages.texts().last(),
              "上月材料总台帐件不存在,用初次建帐建立\n缺少2005年2月的材料总台帐（2005ye2.dbf）；"
              "2005年2月已有料单，可先对2005年2月登帐");
    // With February's slips gone the message must return to its short form, which the joined text
    // below checks.
    QFile::remove(findFile(app.data(), kFeb.slipFile()));
    messages.entries.clear();
    ASSERT_FALSE(period::postMonth(app, kMar, messages));
    writeBalance(kFeb.balanceFile(), {{u"0101001", "10", "100.00"}});
    // April now has a month to open from but no slips of its own, so both posting and summarising
    // stop at the missing slip file.
    writeBalance(kMar.balanceFile(), {{u"0101001", "10", "100.00"}});
    ASSERT_FALSE(period::postMonth(app, kApr, messages));
    ASSERT_FALSE(period::summariseMonth(app, kApr, messages));
    EXPECT_EQ(messages.texts().join('|'),
              "上月材料总台帐件不存在,用初次建帐建立\n缺少2005年2月的材料总台帐（2005ye2.dbf）|"
              "本月物资库文件不存在|本月物资库文件不存在");
    EXPECT_FALSE(fileExists(app.data(), kApr.balanceFile()));
    // This March file was written by the test itself. It has to go before the checks below can
    // show that a refused posting creates none.
    QFile::remove(findFile(app.data(), kMar.balanceFile()));
    EXPECT_FALSE(fileExists(app.data(), kMar.balanceFile()));
    EXPECT_FALSE(fileExists(app.data(), kMar.detailFile()));

    // A total too wide for the balance field stops before any file is written.
    writeSlips(kMar, {{u"0101001", u"收", "9999999999.999", "1.00"},
                      {u"0101001", u"收", "9999999999.999", "1.00"},
                      {u"0101001", u"收", "9999999999.999", "1.00"},
                      {u"0101001", u"收", "9999999999.999", "1.00"}});
    ASSERT_FALSE(period::postMonth(app, kMar, messages));
    EXPECT_FALSE(fileExists(app.data(), kMar.balanceFile()));
    EXPECT_FALSE(fileExists(app.data(), kMar.detailFile()));
}

// Damaged inputs stop the posting with a message naming the file, and nothing is written back:
// a year ledger whose header counts fewer rows than it holds, a code table whose code is a date.
TEST_F(PeriodFixture, DamagedInputsStopAndAreLeftAsTheyWere) {
    writeSlips(kFeb, {{u"0101001", u"收", "1", "10.00"}});
    writeSlips(kMar, {{u"0101001", u"收", "2", "20.00"}, {u"0101002", u"收", "1", "5.00"}}); // 0101002: new this month
    writeBalance(Period{2005, 1}.balanceFile(), {{u"0101001", "10", "100.00"}});
    // A real posting of February creates both the February balance and the year ledger. March
    // shares that ledger, which is why it can be found below under March's detail file name.
    ASSERT_TRUE(period::postMonth(app, kFeb, messages));
    const QString ledger = findFile(app.data(), kMar.detailFile());
    QByteArray damaged = bytes(kMar.detailFile());
    ASSERT_GT(damaged.size(), 8);
    // Bytes 4 to 7 of a DBF header hold the record count. With zeros there the file claims to be
    // empty while its rows are still present, and trusting the count would drop February's lines
    // when the file is written again.
    for (int i = 4; i < 8; ++i) damaged[i] = 0; // no rows declared
    {
        // The inner scope closes the file, so the damaged bytes are on disk before the posting
        // reads them.
        QFile f(ledger);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    messages.entries.clear();
    EXPECT_FALSE(period::postMonth(app, kMar, messages));
    EXPECT_TRUE(messages.texts().join('|').contains(QFileInfo(ledger).fileName()))
        << messages.texts().join('|').toStdString();
    EXPECT_EQ(bytes(kMar.detailFile()), damaged);
    EXPECT_FALSE(fileExists(app.data(), kMar.balanceFile()));
    // The damaged ledger has to go first, otherwise the next posting could stop for that reason
    // and the code table would not be tested.
    QFile::remove(ledger);

    // The field has the right name but the wrong type, so a check by name alone would let it
    // through. The message has to name both the table and the field.
    Table codes({{"材料编号", FieldType::Date, 8, 0}, {"JM", FieldType::Char, 4, 0}});
    QString e;
    ASSERT_TRUE(codes.saveAs(catalogue::pathOf(app, u"kmdmku"), &e)) << e.toStdString();
    messages.entries.clear();
    EXPECT_FALSE(period::postMonth(app, kMar, messages));
    EXPECT_TRUE(messages.texts().join('|').contains("kmdmku")) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.texts().join('|').contains("材料编号"));
    EXPECT_FALSE(fileExists(app.data(), kMar.balanceFile()));
}

TEST_F(PeriodFixture, AYearFileWithABadFigureFarIntoItStopsAsReadingItWholeWould) {
    // Far enough in that the lines before it are settled (and written) first; a figure of a
    // later line is bad too, and the first one is the one reported.
    writeBalance(kFeb.balanceFile(), {{u"0101001", "10", "100.00"}});
    // 0909009 is in no code table and would bring a notice in a posting that went through. Its
    // absence from the messages shows that the posting stopped before giving notices.
    writeSlips(kMar, {{u"0101001", u"收", "2", "20.00"}, {u"0909009", u"支", "1", "1.00"}});
    Table year(catalogue::find(u"wzmxzku")->fields);
    QString e;
    for (int i = 0; i < 30000; ++i) {
        const int r = year.appendBlank();
        year.setText(r, u"材料编号", u"0101001", &e);
        year.setNumber(r, u"数量", Decimal(i, 3), &e);
        // The lines alternate between January and February, so none belongs to March and posting
        // would have to keep them all, the damaged ones included.
        year.setNumber(r, u"月份", Decimal::fromInt(1 + i % 2), &e);
    }
    const QString path = QDir(app.data()).filePath(kMar.detailFile());
    ASSERT_TRUE(year.saveAs(path, &e)) << e.toStdString();
    QByteArray damaged = bytes(kMar.detailFile());
    // A DBF header is 32 bytes, then 32 bytes for each field, then one end byte; the records
    // follow at a fixed length. That gives the position of a field in any row without opening the
    // table.
    const int header = 32 + 32 * year.fieldCount() + 1;
    const int qty = year.fields()[std::size_t(year.fieldIndex(u"数量"))].offset;
    // An x inside the quantity makes it unreadable as a number. Rows count from 0 here and from 1
    // in the message, so row 21000 is reported as 21001, and the second bad row, 25000, must not
    // be the one named.
    for (const int row : {21000, 25000}) damaged[header + row * year.recordLength() + qty + 3] = 'x';
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    QString whole;
    // Opening the file whole must fail as well, and its error text becomes the expected message,
    // so both ways of reading have to report the same figure in the same words.
    ASSERT_FALSE(Table::open(path, OpenMode::ReadOnly, &whole));
    ASSERT_TRUE(whole.contains("21001")) << whole.toStdString();

    EXPECT_FALSE(period::postMonth(app, kMar, messages));
    EXPECT_EQ(messages.texts().join('|'), whole) << "no notice for 0909009 either: the posting stopped first";
    EXPECT_EQ(bytes(kMar.detailFile()), damaged);
    EXPECT_FALSE(fileExists(app.data(), kMar.balanceFile()));
    // A temporary file whose name starts with a dot is hidden on Unix systems and would not be
    // listed without the Hidden flag.
    EXPECT_EQ(QDir(app.data()).entryList(QDir::Files | QDir::Hidden).filter(".tess-").join(','), "")
        << "no half-written file left";
}

namespace {

// Each figure stands for both the quantity and the amount of its pair: a month of 3 is written as
// 3.000 and 3.00.
struct SummaryRow {
    const char16_t* code;
    int team;
    const char16_t* dir;
    const char* month;
    const char* year;
    const char* cum;
};

} // namespace

// Inherits the folder, the slips and the messages, and adds writing and reading of summary files,
// whose rows are keyed by code, team and direction.
class SummaryFixture : public PeriodFixture {
protected:
    void writeSummary(const QString& name, const std::vector<SummaryRow>& rows) {
        Table t(catalogue::find(u"hzku")->fields);
        QString e;
        for (const SummaryRow& s : rows) {
            const int r = t.appendBlank();
            t.setText(r, 0, s.code, &e);
            t.setNumber(r, 1, Decimal::fromInt(s.team), &e);
            t.setText(r, 2, s.dir, &e);
            // Fields 3 and 4 are the month's quantity and amount, 5 and 6 the year's, 7 and 8 the
            // cumulative ones.
            for (int f = 3; f <= 8; ++f) t.setNumber(r, f, d(f <= 4 ? s.month : f <= 6 ? s.year : s.cum), &e);
        }
        // A fatal assertion in a helper leaves only the helper. The test goes on, but is already
        // marked as failed.
        ASSERT_TRUE(t.saveAs(QDir(app.data()).filePath(name), &e));
    }

    // Joins every cell, empty ones included, so a row without a direction shows two spaces in a
    // row after the team.
    QStringList rows(const QString& name) {
        const Table t = open(name);
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r) {
            QStringList cells;
            for (int f = 0; f < t.fieldCount(); ++f) cells << t.display(r, f);
            out << cells.join(' ');
        }
        return out;
    }
};

// Carried rows keep their places and new keys follow. The row of team 1 grows from 1 to 1 + 3 = 4
// and from 1.00 to 1 + 30 = 31.00. A row without movement gets a month figure of 0 but stays while
// its year or cumulative figure is not zero.
TEST_F(SummaryFixture, SumsByTeamCodeAndDirectionOntoTheMonthBefore) {
    writeSummary(kFeb.summaryFile(), {{u"0101001", 2, u"支", "3", "5", "9"}, // no issue this month
                                      {u"0101001", 1, u"支", "1", "1", "1"},
                                      {u"0101002", 1, u"", "0", "0", "7"},     // typed opening row, no direction
                                      {u"0101002", 3, u"支", "0", "0", "0"}}); // all zero: dropped
    writeSlips(kMar, {{u"0101001", u"支", "2", "20.00", 1},
                      {u"0101001", u"支", "1", "10.00", 1},
                      {u"0101001", u"收", "4", "40.00", 1},
                      {u"0101002", u"支", "1", "5.00", 12}});
    ASSERT_TRUE(period::summariseMonth(app, kMar, messages));
    EXPECT_EQ(messages.texts().join('|'), "统计处理完毕");
    EXPECT_EQ(rows(kMar.summaryFile()),
              QStringList(
                  {"0101001 2 支 0.000 0.00 5.000 5.00 9.000 9.00", "0101001 1 支 3.000 30.00 4.000 31.00 4.000 31.00",
                   "0101002 1  0.000 0.00 0.000 0.00 7.000 7.00", "0101001 1 收 4.000 40.00 4.000 40.00 4.000 40.00",
                   "0101002 12 支 1.000 5.00 1.000 5.00 1.000 5.00"}));
    const QByteArray once = bytes(kMar.summaryFile());
    ASSERT_TRUE(period::summariseMonth(app, kMar, messages));
    // The second run starts from February again. Had it started from its own result, 3 would have
    // been added twice.
    EXPECT_EQ(bytes(kMar.summaryFile()).mid(32), once.mid(32)) << "summarising twice gives the same file";
    // The rows go to the month's own file; the hzku table that the catalogue points to must stay
    // empty.
    EXPECT_EQ(Table::open(catalogue::pathOf(app, u"hzku"), OpenMode::ReadOnly, nullptr)->rowCount(), 0);
}

// The old year figure 50 is dropped, leaving 2 and 20.00, while the cumulative figures run on: 90
// + 2 = 92 and 90 + 20 = 110.
TEST_F(SummaryFixture, JanuaryStartsTheYearAgainAndKeepsTheCumulativeFigures) {
    writeSummary("2004HZ12.DBF", {{u"0101001", 1, u"支", "3", "50", "90"}});
    writeSlips({2005, 1}, {{u"0101001", u"支", "2", "20.00", 1}});
    ASSERT_TRUE(period::summariseMonth(app, {2005, 1}, messages));
    EXPECT_EQ(rows("2005hz1.dbf"), QStringList{"0101001 1 支 2.000 20.00 2.000 20.00 92.000 110.00"});
}

// Unlike posting, the summary does not need the month before. A file lying beside hzku under the
// same base name is taken along under the month's name, here hzku.cdx as 2005hz3.cdx.
TEST_F(SummaryFixture, WithoutAPreviousFileTheMonthStartsFromZeroAndCompanionsTravel) {
    writeSlips(kMar, {{u"0101001", u"支", "2", "20.00", 10}, {u"0101001", u"支", "1", "1.00", 2}});
    QFile companion(QDir(app.root()).filePath("hzku.cdx"));
    ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
    companion.write("index");
    companion.close();
    ASSERT_TRUE(period::summariseMonth(app, kMar, messages));
    // The key text puts team 10 before team 2.
    EXPECT_EQ(rows(kMar.summaryFile()), QStringList({"0101001 10 支 2.000 20.00 2.000 20.00 2.000 20.00",
                                                     "0101001 2 支 1.000 1.00 1.000 1.00 1.000 1.00"}));
    EXPECT_TRUE(QFile::exists(QDir(app.data()).filePath("2005hz3.cdx")));
}

namespace {

// A month large enough that every step of the summary runs on several cores, with what makes
// the steps differ: keys carried twice, rows marked deleted, totals that cancel out, rows that
// end with no figure, and new keys.
struct BigMonth {
    struct Row {
        QString code;
        int team;
        QString dir;
        // The order is that of the summary file: month, year and cumulative, each as a quantity
        // with 3 decimals and an amount with 2.
        Decimal mq, ma, yq, ya, cq, ca;
        bool deleted = false;
    };
    std::vector<Row> carried;
    struct Line {
        QString code;
        int team;
        QString dir;
        Decimal qty, amt;
    };
    std::vector<Line> lines;

    // The seed makes a month repeatable with the same standard library. Distributions may draw
    // differently in another one, so the expected rows are worked out from the stored data and not
    // written down as fixed figures.
    explicit BigMonth(unsigned seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto code = [&] { return QStringLiteral("01%1").arg(pick(0, 3999), 5, 10, QLatin1Char('0')); };
        auto dir = [&] { return pick(0, 1) ? QStringLiteral("收") : QStringLiteral("支"); };
        for (int i = 0; i < 12000; ++i) {
            // Braces evaluate their parts from left to right, so the draws happen in a fixed
            // order. The same values as arguments of an ordinary call could be drawn in any order.
            Row r{code(), pick(1, 12), dir(), Decimal(pick(0, 900), 3), Decimal(pick(0, 900), 2), {}, {}, {}, {}};
            if (i % 50 == 49) { // a key carried twice: only the first row takes the month's total
                // The first such row is number 49, so there is always an earlier one to copy from.
                // That earlier row may be marked deleted, in which case it cannot take the total
                // and a later live row does.
                const Row& earlier = carried[std::size_t(pick(0, i - 1))];
                r.code = earlier.code;
                r.team = earlier.team;
                r.dir = earlier.dir;
            }
            if (i % 37 != 0) { // the rest have only a month figure, so they go unless a total comes
                // Each wider figure is the narrower one plus something not negative, so year is at
                // least month and cumulative at least year.
                r.yq = r.mq + Decimal(pick(0, 5000), 3);
                r.ya = r.ma + Decimal(pick(0, 5000), 2);
                r.cq = r.yq + Decimal(pick(0, 5000), 3);
                r.ca = r.ya + Decimal(pick(0, 5000), 2);
            }
            r.deleted = i % 97 == 5;
            carried.push_back(r);
        }
        for (int i = 0; i < 20000; ++i) {
            Line l{code(), pick(1, 12), dir(), Decimal(pick(-200, 20000), 3), Decimal(pick(-200, 20000), 2)};
            // 4000 codes, 12 teams and 2 directions give 96000 possible keys for 12000 rows. Lines
            // drawn freely would mostly be new keys, so half of them copy a carried one.
            if (i % 2 == 0) { // half the lines move a carried key
                const Row& r = carried[std::size_t(pick(0, int(carried.size()) - 1))];
                l.code = r.code;
                l.team = r.team;
                l.dir = r.dir;
            }
            lines.push_back(l);
            // The opposite line cancels the one before it. If the key has no other lines, its
            // total exists but is zero, and as a new key it must give no row.
            if (i % 41 == 0) lines.push_back({l.code, l.team, l.dir, -l.qty, -l.amt}); // a total of zero
        }
    }

    // The month file as the summary is meant to make it, one row and one total at a time.
    QStringList expected(bool january) const {
        struct Sum {
            Decimal qty, amt;
            bool taken = false;
        };
        // The totals' order: team as text, then code, then direction as stored (收 before 支).
        auto keyText = [](const QString& code, int team, const QString& dir) {
            // No separator stands between team and code, which affects the order: team 10 with
            // code 0100005 gives 10010000…, team 1 gives 1010000…, so team 10 comes first. Keys
            // stay distinct because the codes here are all seven digits long.
            return QString::number(team).toStdString() + code.toStdString() + (dir == QStringLiteral("收") ? "0" : "1");
        };
        std::map<std::string, Sum> totals;
        // Team and code cannot be read back from the joined key, so the original parts are kept
        // beside it for the new rows.
        std::map<std::string, std::tuple<QString, int, QString>> keyOf;
        for (const Line& l : lines) {
            const std::string k = keyText(l.code, l.team, l.dir);
            totals[k].qty += l.qty;
            totals[k].amt += l.amt;
            keyOf[k] = {l.code, l.team, l.dir};
        }
        QStringList out;
        auto put = [&](const QString& code, int team, const QString& dir, const std::array<Decimal, 6>& f) {
            // Rows with six zero figures are left out, whether carried or new. A single figure
            // other than zero, even a negative one, keeps the row.
            if (std::all_of(f.begin(), f.end(), [](const Decimal& v) { return v.isZero(); })) return;
            QStringList cells{code, QString::number(team), dir};
            for (std::size_t i = 0; i < 6; ++i) cells << QString::fromStdString(f[i].toString(i % 2 == 0 ? 3 : 2));
            out << cells.join(' ');
        };
        for (const Row& r : carried) {
            // Deleted rows are skipped before the lookup, so they neither appear nor use up a
            // total that a later row with the same key should take.
            if (r.deleted) continue;
            auto it = totals.find(keyText(r.code, r.team, r.dir));
            const bool takes = it != totals.end() && !it->second.taken;
            const Decimal q = takes ? it->second.qty : Decimal(), a = takes ? it->second.amt : Decimal();
            // Marking the total as taken has two effects: a second carried row with this key gets
            // zero for the month, and the key is not appended again as a new row.
            if (takes) it->second.taken = true;
            // January drops the carried year figures and begins with the month's own. The
            // cumulative figures are continued in every month.
            put(r.code, r.team, r.dir,
                {q, a, (january ? Decimal() : r.yq) + q, (january ? Decimal() : r.ya) + a, r.cq + q, r.ca + a});
        }
        for (const auto& [k, s] : totals) {
            if (s.taken) continue;
            const auto& [code, team, dir] = keyOf.at(k);
            // A key seen for the first time has the same quantity and amount for the month, the
            // year and the cumulative pair. The map's order fixes the order of these rows.
            put(code, team, dir, {s.qty, s.amt, s.qty, s.amt, s.qty, s.amt});
        }
        return out;
    }
};

} // namespace

TEST_F(SummaryFixture, ALargeMonthOnAllCoresGivesTheRowsOfOneTotalAtATime) {
    // March carries the year figures on and January starts them again, so both branches of the
    // reference are used. The month number also serves as the seed.
    for (const Period month : {Period{2005, 3}, Period{2005, 1}}) {
        SCOPED_TRACE(month.month);
        const BigMonth big(month.month);
        const Period before = month.month == 1 ? Period{2004, 12} : Period{2005, month.month - 1};
        {
            Table t(catalogue::find(u"hzku")->fields);
            QString e;
            for (const BigMonth::Row& s : big.carried) {
                const int r = t.appendBlank();
                t.setText(r, 0, s.code, &e);
                t.setNumber(r, 1, Decimal::fromInt(s.team), &e);
                t.setText(r, 2, s.dir, &e);
                int f = 3;
                for (const Decimal& v : {s.mq, s.ma, s.yq, s.ya, s.cq, s.ca}) t.setNumber(r, f++, v, &e);
                t.setDeleted(r, s.deleted);
            }
            ASSERT_TRUE(t.saveAs(QDir(app.data()).filePath(before.summaryFile()), &e));
        }
        {
            Table t(catalogue::find(u"wzku")->fields);
            QString e;
            for (const BigMonth::Line& l : big.lines) {
                const int r = t.appendBlank();
                t.setText(r, u"材料编号", l.code, &e);
                t.setText(r, u"收支", l.dir, &e);
                t.setNumber(r, u"队伍编号", Decimal::fromInt(l.team), &e);
                t.setNumber(r, u"数量", l.qty, &e);
                t.setNumber(r, u"金额", l.amt, &e);
            }
            ASSERT_TRUE(t.saveAs(QDir(app.data()).filePath(month.slipFile()), &e));
        }
        ASSERT_TRUE(period::summariseMonth(app, month, messages)) << messages.texts().join('|').toStdString();
        const QStringList got = rows(month.summaryFile());
        const QStringList want = big.expected(month.month == 1);
        // The sizes must agree before rows are compared by index, and the first differing row ends
        // the test instead of thousands of failures being printed.
        ASSERT_EQ(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "row " << i;
    }
}

// Both cumulative amounts gain a digit: 9999999999999 + 7 = 10000000000006 for team 2 and
// 9999999999998 + 5 = 10000000000003 for team 1. Only the second may be reported, so the message
// does not depend on which core finishes first.
TEST_F(SummaryFixture, OfTwoTotalsThatDoNotFitTheFirstInKeyOrderIsReported) {
    // Team 1 comes before team 2 in the totals' order, but its row is far down the file, where
    // another core gets to it last.
    std::vector<SummaryRow> carried;
    carried.push_back({u"0101001", 2, u"支", "0", "0", "9999999999999.00"});
    for (int i = 0; i < 20000; ++i) carried.push_back({u"0101002", 3, u"支", "1", "1", "1"});
    carried.push_back({u"0101001", 1, u"支", "0", "0", "9999999999998.00"});
    writeSummary(kFeb.summaryFile(), carried);
    writeSlips(kMar, {{u"0101001", u"支", "1", "7.00", 2}, {u"0101001", u"支", "1", "5.00", 1}});
    EXPECT_FALSE(period::summariseMonth(app, kMar, messages));
    const QString said = messages.texts().join('|');
    EXPECT_TRUE(said.contains("10000000000003.00")) << said.toStdString();
    EXPECT_FALSE(said.contains("10000000000006.00")) << said.toStdString();
    // A total that does not fit leaves no summary file behind, not even one with the rows that did
    // fit.
    EXPECT_FALSE(fileExists(app.data(), kMar.summaryFile()));
}

TEST_F(PeriodFixture, ALargeMonthOnAllCoresPostsAsOneCodeAtATime) {
    // Enough codes and lines that every step runs on several cores; new codes, some of them in
    // no code table, come in among the old.
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    struct Figures {
        Decimal close, closeAmt, in, inAmt, out, outAmt;
    };
    std::map<QString, Figures> want; // by code
    // Kept apart from the map because the old codes keep their places in the file and the new ones
    // come after them.
    std::vector<QString> order;      // the balance file's row order
    {
        Table t(catalogue::find(u"yeku")->fields);
        QString e;
        for (int i = 0; i < 12000; ++i) {
            // Old codes are even numbers only, which leaves the odd ones free for codes that are
            // certain to be new.
            const QString code = QStringLiteral("02%1").arg(i * 2, 5, 10, QLatin1Char('0'));
            const Figures f{Decimal(pick(0, 90000), 3), Decimal(pick(0, 90000), 2), {}, {}, {}, {}};
            const int r = t.appendBlank();
            t.setText(r, u"材料编号", code, &e);
            t.setNumber(r, u"BYJZSL", f.close, &e);
            t.setNumber(r, u"BYJZJE", f.closeAmt, &e);
            want[code] = f;
            order.push_back(code);
        }
        ASSERT_TRUE(t.saveAs(QDir(app.data()).filePath(kFeb.balanceFile()), &e));
    }
    // The only odd code that gets a code table entry. It must therefore bring no notice and must
    // carry JM into its balance row.
    addMaterial(u"0200003", u"新料", u"XL");
    Table slips(catalogue::find(u"wzku")->fields);
    QString e;
    std::map<QString, bool> added;
    for (int i = 0; i < 20000; ++i) {
        // Mostly old codes (even numbers); now and then a new one (odd numbers).
        const int n = i % 500 == 0 ? pick(0, 20) * 2 + 1 : pick(0, 11999) * 2;
        const QString code = QStringLiteral("02%1").arg(n, 5, 10, QLatin1Char('0'));
        const bool in = pick(0, 1) == 0;
        const Decimal qty(pick(-100, 9000), 3), amt(pick(-100, 9000), 2);
        const int r = slips.appendBlank();
        slips.setText(r, u"材料编号", code, &e);
        slips.setText(r, u"收支", in ? u"收" : u"支", &e);
        slips.setNumber(r, u"数量", qty, &e);
        slips.setNumber(r, u"金额", amt, &e);
        // This test has to come before the next line, because indexing the map inserts the code
        // and it would then no longer look new.
        if (!want.count(code)) added[code] = true;
        Figures& f = want[code];
        (in ? f.in : f.out) += qty;
        (in ? f.inAmt : f.outAmt) += amt;
    }
    ASSERT_TRUE(slips.saveAs(QDir(app.data()).filePath(kMar.slipFile()), &e));
    ASSERT_TRUE(period::postMonth(app, kMar, messages));

    QStringList notices;
    for (const auto& [code, yes] : added) {
        // The map hands out the added codes sorted, which is the order expected both for the new
        // rows and for their notices.
        order.push_back(code); // new codes follow in code order
        if (code != "0200003") notices << QStringLiteral("材料代码库中%1不存在请用科目维护输入").arg(code);
    }
    notices << "登帐处理完毕";
    EXPECT_EQ(messages.texts(), notices);
    const Table b = open(kMar.balanceFile());
    ASSERT_EQ(b.rowCount(), int(order.size()));
    for (int r = 0; r < b.rowCount(); ++r) {
        const Figures& f = want[order[std::size_t(r)]];
        QStringList cells{b.text(r, 0)};
        for (const char16_t* field : {u"SYJZSL", u"BYSRSL", u"BYCKJE", u"BYJZSL", u"BYJZJE"}) {
            const int i = b.fieldIndex(field);
            // The number of decimals comes from the table's own field, so a field stored with the
            // wrong precision shows up as a different text.
            cells << QString::fromStdString(b.number(r, i).toString(b.fields()[std::size_t(i)].decimals));
        }
        const QString got = cells.join(' ');
        // The expected closing is opening plus receipts less issues, worked out separately for
        // quantity and amount.
        const QString expected = QStringList{order[std::size_t(r)],
                                             QString::fromStdString(f.close.toString(3)),
                                             QString::fromStdString(f.in.toString(3)),
                                             QString::fromStdString(f.outAmt.toString(2)),
                                             QString::fromStdString((f.close + f.in - f.out).toString(3)),
                                             QString::fromStdString((f.closeAmt + f.inAmt - f.outAmt).toString(2))}
                                     .join(' ');
        ASSERT_EQ(got, expected) << "row " << r;
    }
    EXPECT_EQ(row(b, u"0200003", {"JM"}), "JM=XL");
}

namespace {

// A line of the year detail file: month 0 is a line without a month.
struct YearLine {
    QString code;
    int month;
    Decimal qty, amount;
};

// The lines of a year detail file of an older layout: a narrower material code, a wider month
// in another place, no JM and no fz.
Table olderYearFile() {
    Table t({{"材料编号", FieldType::Char, 6, 0},
             {"月份", FieldType::Numeric, 3, 0},
             {"日期", FieldType::Date, 8, 0},
             {"料单编号", FieldType::Char, 12, 0},
             {"摘要", FieldType::Char, 40, 0},
             {"队伍编号", FieldType::Numeric, 2, 0},
             {"收支", FieldType::Char, 2, 0},
             {"单价", FieldType::Numeric, 14, 4},
             {"数量", FieldType::Numeric, 14, 3},
             {"金额", FieldType::Numeric, 14, 2},
             {"收料人", FieldType::Char, 16, 0},
             {"发料人", FieldType::Char, 16, 0},
             {"HYSBH", FieldType::Char, 3, 0}});
    return t;
}

} // namespace

TEST_F(PeriodFixture, AYearFileOfAnOlderLayoutIsPostedLineForLineAsTheWorkingLayoutIs) {
    // A few lines go one by one; many are converted on all cores.
    for (const int count : {9, 70000}) {
        SCOPED_TRACE(count);
        std::vector<YearLine> year;
        for (int i = 0; i < count; ++i) {
            // An earlier posting of March, lines without a month, and January and February.
            const int month = i % 10 == 0 ? 3 : i % 10 == 1 ? 0 : 1 + i % 2;
            year.push_back({QStringLiteral("01%1").arg(i % 9999, 4, 10, QLatin1Char('0')), month, Decimal(i, 3),
                            Decimal(i * 7L, 2)});
        }
        // The same lines, in an older layout and in the working one, each in a folder of its own.
        std::vector<QByteArray> results;
        for (const bool older : {true, false}) {
            // Points the fixture at a new folder, so the helpers work there from now on. The
            // materials added in SetUp stay behind in the first folder.
            app = AppDir(tmp.filePath(QStringLiteral("%1-%2").arg(count).arg(older)));
            QString e;
            ASSERT_TRUE(catalogue::init(app, nullptr, &e)) << e.toStdString();
            // The older layout runs first, so its file ends up as the first result and the one
            // from the working layout as the second.
            Table t = older ? olderYearFile() : Table(catalogue::find(u"wzmxzku")->fields);
            for (const YearLine& l : year) {
                const int r = t.appendBlank();
                t.setText(r, u"材料编号", l.code, &e);
                t.setText(r, u"收支", u"收", &e);
                t.setText(r, u"料单编号", u"88", &e);
                t.setNumber(r, u"队伍编号", Decimal::fromInt(3), &e);
                t.setNumber(r, u"数量", l.qty, &e);
                t.setNumber(r, u"金额", l.amount, &e);
                // For month 0 the field is left blank and not set to 0, as a blank month is what
                // posting has to stamp.
                if (l.month != 0) t.setNumber(r, u"月份", Decimal::fromInt(l.month), &e);
            }
            t.setDeleted(2, true); // a line the file had marked deleted goes
            ASSERT_TRUE(t.saveAs(QDir(app.data()).filePath(kMar.detailFile()), &e)) << e.toStdString();
            writeBalance(kFeb.balanceFile(), {{u"0101001", "10", "100.00"}});
            writeSlips(kMar, {{u"0101001", u"收", "2", "20.00"}, {u"0101002", u"支", "1", "5.00"}});
            ASSERT_TRUE(period::postMonth(app, kMar, messages)) << messages.texts().join('|').toStdString();

            // Every line: January and February as they were, the lines without a month stamped
            // with March, March's earlier lines gone, then March's slips.
            QStringList want, got;
            for (std::size_t i = 0; i < year.size(); ++i) {
                const YearLine& l = year[i];
                if (l.month == 3 || i == 2) continue;
                want << QStringLiteral("%1 %2 %3 %4 3 收 88  ")
                            .arg(l.code)
                            .arg(l.month == 0 ? 3 : l.month)
                            .arg(QString::fromStdString(l.qty.toString(3)),
                                 QString::fromStdString(l.amount.toString(2)));
            }
            want << "0101001 3 2.000 20.00 1 收 1  "
                 << "0101002 3 1.000 5.00 1 支 1  ";
            const Table detail = open(kMar.detailFile());
            // Whatever layout the file had before, posting leaves it in the working one.
            ASSERT_TRUE(detail.sameStructure(Table(catalogue::find(u"wzmxzku")->fields)));
            for (int r = 0; r < detail.rowCount(); ++r) {
                QStringList cells;
                for (const char16_t* f :
                     {u"材料编号", u"月份", u"数量", u"金额", u"队伍编号", u"收支", u"料单编号", u"JM", u"fz"})
                    cells << detail.display(r, detail.fieldIndex(f));
                got << cells.join(' ');
            }
            ASSERT_EQ(got.size(), want.size());
            for (int i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i;

            // Posting March again replaces its lines, those stamped with it among them.
            writeSlips(kMar, {{u"0101002", u"收", "4", "44.00"}});
            ASSERT_TRUE(period::postMonth(app, kMar, messages)) << messages.texts().join('|').toStdString();
            const Table again = open(kMar.detailFile());
            int kept = 0;
            for (const YearLine& l : year) kept += l.month == 1 || l.month == 2;
            kept -= year[2].month == 1 || year[2].month == 2;
            ASSERT_EQ(again.rowCount(), kept + 1);
            EXPECT_EQ(again.display(kept, again.fieldIndex(u"数量")), "4.000");
            // The lines stamped with March by the first posting now count as March's own, so none
            // of them may survive the second.
            for (int r = 0; r < kept; ++r) ASSERT_NE(again.number(r, u"月份"), Decimal::fromInt(3)) << "line " << r;
            results.push_back(bytes(kMar.detailFile()));
        }
        EXPECT_TRUE(results[0] == results[1]) << "the year file is the one the working layout gives, byte for byte";
    }
}
