// SPDX-License-Identifier: GPL-3.0-or-later
// The print tables of the printed ledgers.

#include "queries/printing.h"
#include "store/catalogue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace tess;
using namespace tess::queries::printing;

namespace {

// --- ledgers: a small data folder

struct Balance {
    // Figures are kept as text and parsed to Decimal by balance(), so no binary rounding enters.
    // The pointers own nothing: strings built at run time must outlive the row.
    const char* code;
    // NCYESL NCYEJE BNSRSL BNSRJE BNCKSL BNCKJE BYSRSL BYSRJE BYCKSL BYCKJE BYJZSL BYJZJE
    std::array<const char*, 12> f;
};
// One movement as details() stores it. dir is 收 for material coming in and 支 for material going
// out; qty and amount are given without a sign in both cases.
struct Detail {
    int month;
    const char* code;
    const char* dir;
    const char* qty;
    const char* amount;
    const char* summary;
};

// The tests write month balances with balance() and the year's movements with details(), run a
// builder on that folder and compare the print table through lines(). Both helpers write a whole
// file, so a second call for the same file replaces the first.
class LedgerFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QString e;
        ASSERT_TRUE(catalogue::init(app, nullptr, &e)) << e.toStdString();
        Table codes(catalogue::find(u"kmdmku")->fields);
        // Codes a ledger can be asked for. 0909009 is left out on purpose of this list, as the
        // refusal test needs an unknown one.
        for (const char* c : {"0101001", "0101002", "0102001", "0201001", "0301001"}) {
            const int r = codes.appendBlank();
            codes.setText(r, u"材料编号", QString::fromUtf8(c), &e);
            codes.setText(r, u"材料名称", QStringLiteral("圆钢"), &e);
        }
        ASSERT_TRUE(codes.saveAs(catalogue::pathOf(app, u"kmdmku"), &e)) << e.toStdString();
    }
    // Writes one month's balance file, with rows stored in the order given. An empty list still
    // makes a file, which is enough where only its presence counts.
    void balance(int month, const std::vector<Balance>& rows) {
        // Must stay in the order of Balance::f, as the two are matched by index.
        static const char* names[] = {"NCYESL", "NCYEJE", "BNSRSL", "BNSRJE", "BNCKSL", "BNCKJE",
                                      "BYSRSL", "BYSRJE", "BYCKSL", "BYCKJE", "BYJZSL", "BYJZJE"};
        Table t(catalogue::find(u"yeku")->fields);
        QString e;
        for (const Balance& b : rows) {
            const int r = t.appendBlank();
            t.setText(r, u"材料编号", QString::fromUtf8(b.code), &e);
            // Gives each row a short code, so that the summary test can show it is not carried
            // over.
            t.setText(r, u"JM", QStringLiteral("YG"), &e);
            for (int i = 0; i < 12; ++i)
                ASSERT_TRUE(t.setNumber(r, QString::fromUtf8(names[i]), *Decimal::parse(b.f[std::size_t(i)]), &e));
        }
        // The month has no leading zero in the file name: 2025ye2.dbf is also what a typed month
        // 02 has to find.
        ASSERT_TRUE(t.saveAs(app.data() + QStringLiteral("/2025ye%1.dbf").arg(month), &e)) << e.toStdString();
    }
    // Writes the single movement file of the year, all months together in the order given. That
    // stored order matters, because the whole ledger prints its lines by it within a material.
    void details(const std::vector<Detail>& lines) {
        Table t(catalogue::find(u"wzmxzku")->fields);
        QString e;
        // Slips are numbered from 000001 again on each call, so a slip number tells a line's
        // stored position.
        int slip = 0;
        for (const Detail& d : lines) {
            const int r = t.appendBlank();
            t.setDate(r, u"日期", QDate(2025, d.month, 3), &e);
            t.setText(r, u"料单编号", QStringLiteral("%1").arg(++slip, 6, 10, QLatin1Char('0')), &e);
            t.setText(r, u"摘要", QString::fromUtf8(d.summary), &e);
            t.setText(r, u"材料编号", QString::fromUtf8(d.code), &e);
            t.setText(r, u"收支", QString::fromUtf8(d.dir), &e);
            t.setNumber(r, u"数量", *Decimal::parse(d.qty), &e);
            t.setNumber(r, u"金额", *Decimal::parse(d.amount), &e);
            // Price and team are the same on each line, whatever its quantity and amount; the
            // tests do not derive amounts from the price.
            t.setNumber(r, u"单价", *Decimal::parse("4.5"), &e);
            t.setNumber(r, u"队伍编号", Decimal::fromInt(3), &e);
            t.setNumber(r, u"月份", Decimal::fromInt(d.month), &e);
        }
        ASSERT_TRUE(t.saveAs(app.data() + QStringLiteral("/2025MXKU.DBF"), &e)) << e.toStdString();
    }
    // Each line as "摘要 code 收入数量/收入金额 支出数量/支出金额 结存数量/结存金额".
    static QStringList lines(const Table& t) {
        QStringList out;
        // Prints a number with the decimals it holds, so the expected texts show 10 as 10.000 for
        // a quantity and 45 as 45.00 for an amount.
        auto n = [&](int r, const char16_t* f) {
            return QString::fromStdString(t.number(r, t.fieldIndex(QStringView(f))).toString());
        };
        for (int r = 0; r < t.rowCount(); ++r)
            out << QStringLiteral("%1 %2 %3/%4 %5/%6 %7/%8")
                       .arg(t.trimmed(r, u"摘要"), t.trimmed(r, u"材料编号"), n(r, u"收入数量"), n(r, u"收入金额"),
                            n(r, u"支出数量"), n(r, u"支出金额"), n(r, u"结存数量"), n(r, u"结存金额"));
        return out;
    }

    // Must be declared before app, which takes its path: members are initialised in the order they
    // are declared.
    QTemporaryDir dir;
    AppDir app{dir.path()};
    Table dymxzku{catalogue::find(u"dymxzku")->fields};
    RecordingMessages messages;
};

// A material that has a row in the balance file but no figure in it.
constexpr std::array<const char*, 12> kZero = {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"};

// The balances follow the movements: 2/20 brought forward plus 10/45 in January gives 12/65, and
// less 4/18 in February gives 8/47. March has no movement of this material and so adds no lines,
// not even totals.
TEST_F(LedgerFolder, OneMaterialMonthByMonthUpToTheChosenMonth) {
    balance(1, {{"0101001", {"2", "20", "10", "45", "0", "0", "10", "45", "0", "0", "12", "65"}}});
    balance(2, {{"0101001", {"2", "20", "10", "45", "4", "18", "0", "0", "4", "18", "8", "47"}}});
    balance(3, {{"0101001", {"2", "20", "10", "45", "4", "18", "0", "0", "0", "0", "8", "47"}}});
    // The third line belongs to another material and the fourth lies after the chosen month;
    // neither may be printed.
    details({{1, "0101001", "收", "10", "45.00", "进货"},
             {2, "0101001", "支", "4", "18.00", "领用"},
             {3, "0101002", "支", "1", "1.00", "别的材料"},
             {4, "0101001", "支", "1", "4.50", "四月的"}});
    ASSERT_EQ(buildMaterialLedger(app, QStringLiteral("2025"), QStringLiteral("3"), QStringLiteral(" 0101001"), dymxzku,
                                  messages),
              Outcome::Built)
        << messages.texts().join(u'|').toStdString();
    const QStringList expected = {
        "上年结转 0101001 0.000/0.00 0.000/0.00 2.000/20.00",
        "进货 0101001 10.000/45.00 0.000/0.00 0.000/0.00",
        "本月合计 0101001 10.000/45.00 0.000/0.00 0.000/0.00",
        "开累累计 0101001 10.000/45.00 0.000/0.00 12.000/65.00",
        "领用 0101001 0.000/0.00 4.000/18.00 0.000/0.00",
        "本月合计 0101001 0.000/0.00 4.000/18.00 0.000/0.00",
        "开累累计 0101001 10.000/45.00 4.000/18.00 8.000/47.00",
    };
    EXPECT_EQ(lines(dymxzku), expected);
    // Row 0 is the line brought forward, so row 1 is the first movement. It keeps the slip number,
    // team and date of its stored record.
    EXPECT_EQ(dymxzku.trimmed(1, u"料单编号"), QStringLiteral("000001"));
    EXPECT_EQ(dymxzku.number(1, u"队伍编号"), Decimal::fromInt(3));
    EXPECT_EQ(dymxzku.date(1, u"日期"), QDate(2025, 1, 3));
    EXPECT_TRUE(messages.entries.empty());
}

TEST_F(LedgerFolder, DecemberCarriedLine) {
    // The closing balance is printed on the side that clears it: 3/30 left over goes out, while
    // -5/-50 comes in with the sign dropped. With quantity 0 there is no carried line, even though
    // an amount of 12 remains.
    const struct {
        const char* closingQty;
        const char* closingAmount;
        const char* carried; // nullptr: no carried line
    } cases[] = {
        {"3", "30", "结转下年 0101001 0.000/0.00 3.000/30.00 0.000/0.00"},
        {"-5", "-50", "结转下年 0101001 5.000/50.00 0.000/0.00 0.000/0.00"},
        {"0", "12", nullptr},
    };
    for (const auto& c : cases) {
        // An opening balance and no movement all year.
        balance(12, {{"0101001", {"3", "30", "0", "0", "0", "0", "0", "0", "0", "0", c.closingQty, c.closingAmount}}});
        // The movement file has to exist, but its only line is another material's, so nothing is
        // printed between the two year lines.
        details({{1, "0102001", "收", "1", "1.00", "别的材料"}});
        ASSERT_EQ(buildMaterialLedger(app, QStringLiteral("2025"), QStringLiteral("12"), QStringLiteral("0101001"),
                                      dymxzku, messages),
                  Outcome::Built);
        QStringList expected = {"上年结转 0101001 0.000/0.00 0.000/0.00 3.000/30.00"};
        // The line brought forward stays 3/30 in each case: it is read from the opening figures
        // and not worked back from the closing ones.
        if (c.carried) expected << QString::fromUtf8(c.carried);
        EXPECT_EQ(lines(dymxzku), expected) << c.closingQty;
    }
}

TEST_F(LedgerFolder, OneMaterialRefusals) {
    // 0101002 has an opening balance of 1/1 but no movement and no closing figure, which is not
    // enough for a ledger. In DecemberCarriedLine a closing amount alone, 12 with quantity 0, is
    // enough.
    balance(5, {{"0101001", kZero}, {"0101002", {"1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}}});
    details({});
    dymxzku.appendBlank(); // what an earlier build left
    // Stopped comes with a message to the user, Skipped without one. The unknown code is refused
    // with its own message, before the balance is an issue.
    const struct {
        const char* month;
        const char* code;
        Outcome outcome;
        const char* message;
    } cases[] = {
        {"5", "0909009", Outcome::Stopped, "材料编号0909009科目库中不存在"},
        {"5", "0101001", Outcome::Stopped, "此材料上年已结平"},
        // only the year-start figures: nothing moved and nothing is left
        {"5", "0101002", Outcome::Stopped, "此材料上年已结平"},
        {"5", "0201001", Outcome::Stopped, "此材料上年已结平"}, // no row in the month
        {"13", "0101001", Outcome::Skipped, nullptr},
        {"6", "0101001", Outcome::Skipped, nullptr}, // no balance file for June
    };
    for (const auto& c : cases) {
        // Messages pile up over calls, so each case starts with none and compares only its own.
        messages.entries.clear();
        EXPECT_EQ(buildMaterialLedger(app, QStringLiteral("2025"), QString::fromUtf8(c.month),
                                      QString::fromUtf8(c.code), dymxzku, messages),
                  c.outcome)
            << c.code;
        EXPECT_EQ(messages.texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList()) << c.code;
        EXPECT_EQ(dymxzku.rowCount(), 1) << "the print table keeps what it held";
    }
}

TEST_F(LedgerFolder, MissingFilesAreBothReported) {
    // One call reports both files: the check does not end at the first one missing. The month
    // appears as typed, 04.
    EXPECT_EQ(checkLedgerFiles(app, QStringLiteral("2025"), QStringLiteral("04"), messages), Outcome::Stopped);
    EXPECT_EQ(messages.texts(), (QStringList{"2025年04月材料汇总台帐不存在!", "2025年明细帐不存在!"}));
    EXPECT_EQ(messages.entries[0].kind, BoxKind::Notice);
    messages.entries.clear();
    // Files without a single record satisfy the check, which asks only that they exist.
    balance(4, {});
    details({});
    EXPECT_EQ(checkLedgerFiles(app, QStringLiteral("2025"), QStringLiteral("4"), messages), Outcome::Built);
    EXPECT_EQ(checkLedgerFiles(app, QStringLiteral("2025"), QStringLiteral("0"), messages), Outcome::Skipped);
    EXPECT_TRUE(messages.entries.empty());
}

TEST_F(LedgerFolder, WholeLedgerInCodeOrderWithStoredOrderRuns) {
    // 0102001 moved in January and March; January was posted again after March, so its lines
    // are stored after March's and print after them, each run with its own month's totals.
    balance(1, {{"0102001", {"0", "0", "5", "50", "0", "0", "5", "50", "0", "0", "5", "50"}}});
    // March's totals to date are 7/70 against January's 5/50, so the expected lines show which
    // month's file each run took its totals from.
    balance(3, {{"0102001", {"0", "0", "7", "70", "0", "0", "2", "20", "0", "0", "7", "70"}}});
    balance(12, {{"0102001", {"0", "0", "7", "70", "0", "0", "0", "0", "0", "0", "7", "70"}},
                 // opening balance only: brought forward, and no carried line in this build
                 {"0101002", {"4", "8", "0", "0", "0", "0", "0", "0", "0", "0", "4", "8"}},
                 {"0101001", kZero}});
    // 0201001 has a movement but no row in December's balance file, so it gets no lines at all.
    details({{3, "0102001", "收", "2", "20.00", "三月"},
             {1, "0102001", "收", "5", "50.00", "一月"},
             {1, "0201001", "收", "9", "9.00", "不在余额表"}});
    ASSERT_EQ(buildWholeLedger(app, QStringLiteral("2025"), QStringLiteral("12"), dymxzku, messages), Outcome::Built);
    const QStringList expected = {
        "上年结转 0101002 0.000/0.00 0.000/0.00 4.000/8.00",
        "三月 0102001 2.000/20.00 0.000/0.00 0.000/0.00",
        "本月合计 0102001 2.000/20.00 0.000/0.00 0.000/0.00",
        "开累累计 0102001 7.000/70.00 0.000/0.00 7.000/70.00",
        "一月 0102001 5.000/50.00 0.000/0.00 0.000/0.00",
        "本月合计 0102001 5.000/50.00 0.000/0.00 0.000/0.00",
        "开累累计 0102001 5.000/50.00 0.000/0.00 5.000/50.00",
        // the December closing, not the closing of the month printed last
        "结转下年 0102001 0.000/0.00 7.000/70.00 0.000/0.00",
    };
    // The December rows are stored as 0102001, 0101002, 0101001 but printed in code order. 0101001
    // has only zeros and leaves no line, and 0102001 opens at 0/0, so it has no line brought
    // forward.
    EXPECT_EQ(lines(dymxzku), expected);
    EXPECT_EQ(messages.statuses, (QStringList{"正在作准备工作...", "准备工作已结束,请打印..."}));

    // Up to a month before December: no carried lines, later months' lines left out.
    ASSERT_EQ(buildWholeLedger(app, QStringLiteral("2025"), QStringLiteral("1"), dymxzku, messages), Outcome::Built);
    // The build replaces the table's earlier contents. 0101002 is gone because January's balance
    // file has no row for it.
    EXPECT_EQ(lines(dymxzku), (QStringList{"一月 0102001 5.000/50.00 0.000/0.00 0.000/0.00",
                                           "本月合计 0102001 5.000/50.00 0.000/0.00 0.000/0.00",
                                           "开累累计 0102001 5.000/50.00 0.000/0.00 5.000/50.00"}));
}

// The whole ledger's lines made a few materials at a time: the same lines, in pieces that stay
// small however many lines there are.
TEST_F(LedgerFolder, WholeLedgerLinesComeInSmallPieces) {
    // Forty materials in code order but stored backwards, seventy lines each over three months.
    std::vector<Balance> december;
    std::vector<Detail> moves;
    std::vector<std::string> codes, notes;
    // Runs from 0200040 down to 0200001, so stored order is the exact reverse of code order.
    for (int m = 0; m < 40; ++m)
        codes.push_back(QStringLiteral("02%1").arg(40 - m, 5, 10, QLatin1Char('0')).toStdString());
    for (int i = 0; i < 70; ++i) notes.push_back("第" + std::to_string(i) + "笔");
    // codes and notes must be complete before this loop. The rows below keep c_str() pointers into
    // them, and adding a string later could move the others and leave those pointers dangling.
    for (const std::string& c : codes) {
        // 1 + 50 - 20 = 31 and 2 + 500 - 200 = 302. The month's own figures, the seventh to tenth,
        // are 0, and no month totals are printed for such months.
        december.push_back({c.c_str(), {"1", "2", "50", "500", "20", "200", "0", "0", "0", "0", "31", "302"}});
        // Months go 1, 2, 3, 1 and so on, and directions alternate, so neighbouring lines of a
        // material never share a month.
        for (int i = 0; i < 70; ++i)
            moves.push_back({1 + i % 3, c.c_str(), i % 2 ? "支" : "收", "2", "20.00", notes[std::size_t(i)].c_str()});
    }
    for (int month : {1, 2, 3, 12}) balance(month, december);
    details(moves);
    ASSERT_EQ(buildWholeLedger(app, QStringLiteral("2025"), QStringLiteral("12"), dymxzku, messages), Outcome::Built);
    // 40 materials of 72 lines make 2880.
    ASSERT_EQ(dymxzku.rowCount(), 40 * (1 + 70 + 1)); // brought forward, the lines, carried

    auto source = wholeLedgerLines(app, QStringLiteral("2025"), QStringLiteral("12"), messages);
    ASSERT_TRUE(source);
    Table piece = dymxzku.emptyCopy();
    QString e;
    for (int pass = 0; pass < 2; ++pass) { // a second pass after rewinding makes the same lines
        ASSERT_TRUE(source->rewind(&e));
        // at counts on across the pieces, so each piece is compared with the part of the full
        // table where it belongs.
        int pieces = 0, at = 0;
        while (source->next(piece, &e)) {
            ++pieces;
            EXPECT_LE(piece.rowCount(), 2048 + 72); // whole materials, up to a few thousand lines
            for (int r = 0; r < piece.rowCount(); ++r, ++at)
                ASSERT_EQ(piece.record(r), dymxzku.record(at)) << "line " << at;
        }
        // The loop also ends if next() fails, so the error text is checked to keep a failure from
        // passing as the end of the lines.
        EXPECT_TRUE(e.isEmpty()) << e.toStdString();
        EXPECT_EQ(at, dymxzku.rowCount());
        // 2880 lines cannot fit in one piece of at most 2120. Cut between materials, 29 of them
        // make 2088 lines and the other 11 make 792.
        EXPECT_EQ(pieces, 2);
    }
    // A pass that reads only the codes (to count the pages) makes the same lines, codes and all.
    const int code = dymxzku.fieldIndex(u"材料编号");
    // From here only the code field is asked for, so the loop below compares keys and not whole
    // records.
    source->willRead(code);
    ASSERT_TRUE(source->rewind(&e));
    int at = 0;
    while (source->next(piece, &e))
        for (int r = 0; r < piece.rowCount(); ++r, ++at) ASSERT_EQ(piece.key(r, code), dymxzku.key(at, code));
    EXPECT_EQ(at, dymxzku.rowCount());
    source->willRead(report::RowSource::kAllFields);

    // Starts as Built so that the Skipped expected below can only have been set by the call, which
    // returns no source for month 13.
    Outcome o = Outcome::Built;
    EXPECT_FALSE(wholeLedgerLines(app, QStringLiteral("2025"), QStringLiteral("13"), messages, &o));
    EXPECT_EQ(o, Outcome::Skipped);
}

TEST_F(LedgerFolder, SummaryAndTeamUsage) {
    Table yeku(catalogue::find(u"yeku")->fields);
    // No balance file has been written yet, so the summary is refused with a message.
    EXPECT_EQ(buildSummaryLedger(app, QStringLiteral("2025"), QStringLiteral("2"), yeku, messages), Outcome::Stopped);
    EXPECT_EQ(messages.texts(), QStringList{"本月材料汇总帐台不存在!"});
    balance(2, {{"0101001", {"0", "0", "1", "2", "0", "0", "1", "2", "0", "0", "1", "2"}},
                {"0101002", {"0", "0", "1", "3", "0", "0", "1", "3", "0", "0", "1", "3"}}});
    ASSERT_EQ(buildSummaryLedger(app, QStringLiteral(" 2025"), QStringLiteral("02"), yeku, messages), Outcome::Built);
    QStringList codes;
    for (int r = 0; r < yeku.rowCount(); ++r) {
        codes << yeku.trimmed(r, u"材料编号");
        EXPECT_TRUE(yeku.trimmed(r, u"JM").isEmpty()) << "the short code is not copied";
    }
    // Two materials become four rows: a subtotal under their shared first four digits, 0101, and
    // the grand total last.
    EXPECT_EQ(codes, (QStringList{"0101001", "0101002", "0101小计", "总  计"}));
    EXPECT_EQ(summaryTitle(QStringLiteral(" 2025 "), QStringLiteral(" 2")), QStringLiteral("2025 年2 月 材料汇总台帐"));

    // Team usage: the team's rows of the month's summary file, and its name for the title.
    Table teams(catalogue::find(u"sgdwku")->fields);
    QString e;
    const int t = teams.appendBlank();
    teams.setNumber(t, u"队伍编号", Decimal::fromInt(7), &e);
    // Stored with a space on each side; the name handed back for the title must come without them.
    teams.setText(t, u"队伍名称", QStringLiteral(" 第七队 "), &e);
    ASSERT_TRUE(teams.saveAs(catalogue::pathOf(app, u"sgdwku"), &e));
    Table hzku(catalogue::find(u"hzku")->fields);
    QString name;
    messages.entries.clear();
    // Team 7 exists but the month's hzku file does not, so the build stops after the name has been
    // found.
    EXPECT_EQ(
        buildTeamUsage(app, QStringLiteral("2025"), QStringLiteral("2"), QStringLiteral("7"), hzku, &name, messages),
        Outcome::Stopped);
    EXPECT_EQ(messages.texts(), QStringList{"本月没进行汇总!"});
    EXPECT_EQ(name, QStringLiteral("第七队")) << "the name is looked up in every case";
    Table hz(catalogue::find(u"hzku")->fields);
    // Two of the three rows are for team 7, so 2 is the count expected when 07 is typed and
    // compared by value.
    for (int team : {7, 8, 7}) {
        const int r = hz.appendBlank();
        hz.setNumber(r, u"队伍编号", Decimal::fromInt(team), &e);
        hz.setText(r, u"材料编号", QStringLiteral("0101001"), &e);
    }
    ASSERT_TRUE(hz.saveAs(app.data() + QStringLiteral("/2025HZ2.dbf"), &e));
    EXPECT_EQ(
        buildTeamUsage(app, QStringLiteral("2025"), QStringLiteral("2"), QStringLiteral("07"), hzku, &name, messages),
        Outcome::Built);
    EXPECT_EQ(hzku.rowCount(), 2);
    // A team without rows is no refusal. The table and the name still hold team 7's data from the
    // call before, and both must come back empty.
    EXPECT_EQ(
        buildTeamUsage(app, QStringLiteral("2025"), QStringLiteral("2"), QStringLiteral("9"), hzku, &name, messages),
        Outcome::Built);
    EXPECT_EQ(hzku.rowCount(), 0);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(teamUsageTitle(QStringLiteral("2025"), QStringLiteral("2 "), QStringLiteral("第七队")),
              QStringLiteral("2025 年2 月第七队材料用量统计表"));
}

} // namespace
