// SPDX-License-Identifier: GPL-3.0-or-later
// The figures behind the consumption charts, over small balance and summary files, and the
// chart command that draws them.

#include "queries/usagecharts.h"
#include "store/catalogue.h"
#include "support/printers.h"
#include "support/process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::queries;

namespace {

// Dereferences the parse result unchecked, so it takes only text known to be a valid decimal.
Decimal d(const char* s) { return *Decimal::parse(s); }

// One line of a summary. A row written with three values is an issue, since the direction defaults
// to 支; a receipt has to spell out 收. The amount is a borrowed pointer, so its text must live
// until summaryOf has parsed it.
struct Drawn {
    const char16_t* code;
    int team;
    const char* amount;
    const char16_t* dir = u"支";
};

// Fills a table that has the fields of hzku, one record a row, setting fields by name. The year's
// amount is the same large figure on every line, so a chart that read the year's column instead of
// the month's would fail on its numbers.
Table summaryOf(const std::vector<Drawn>& rows) {
    Table t(catalogue::find(u"hzku")->fields);
    QString e;
    for (const Drawn& r : rows) {
        const int n = t.appendBlank();
        t.setText(n, u"材料编号", r.code, &e);
        t.setNumber(n, u"队伍编号", Decimal::fromInt(r.team), &e);
        t.setText(n, u"收支", r.dir, &e);
        t.setNumber(n, u"本月金额", d(r.amount), &e);
        t.setNumber(n, u"本年金额", d("99999"), &e); // never charted
    }
    return t;
}

// Each tuple is a code, then the month's receipts and the month's issues: the charts below show
// BYSRJE as 收入 and BYCKJE as 出库. The figure in BNCKJE is there to be noticed if it ever reaches a
// chart.
Table balanceOf(std::initializer_list<std::tuple<const char16_t*, const char*, const char*>> rows) {
    Table t(catalogue::find(u"yeku")->fields);
    QString e;
    for (const auto& [code, in, out] : rows) {
        const int n = t.appendBlank();
        t.setText(n, u"材料编号", code, &e);
        t.setNumber(n, u"BYSRJE", d(in), &e);
        t.setNumber(n, u"BYCKJE", d(out), &e);
        t.setNumber(n, u"BNCKJE", d("88888"), &e); // never charted
    }
    return t;
}

// Sets fields by position: 0 is the team number, 1 its name. An empty list gives a table without
// records, which is how the tests get teams that have no name.
Table teamsOf(std::initializer_list<std::pair<int, const char16_t*>> rows) {
    Table t(catalogue::find(u"sgdwku")->fields);
    for (const auto& [no, name] : rows) {
        const int n = t.appendBlank();
        t.setNumber(n, 0, Decimal::fromInt(no), nullptr);
        t.setText(n, 1, name, nullptr);
    }
    return t;
}

// Field 0 is the class code and 1 its name, which the chart titles put in brackets after the
// class.
Table codesOf(std::initializer_list<std::pair<const char16_t*, const char16_t*>> rows) {
    Table t(catalogue::find(u"kmdmku")->fields);
    for (const auto& [code, name] : rows) {
        const int n = t.appendBlank();
        t.setText(n, 0, code, nullptr);
        t.setText(n, 1, name, nullptr);
    }
    return t;
}

// Two decimals a value, and "-" where the series has none, so that a month without a file ("-") is
// told apart from a month with nothing in it ("0.00").
QStringList values(const ChartSeries& s) {
    QStringList out;
    for (const auto& v : s.values) out << (v ? QString::fromStdString(v->toString(2)) : QStringLiteral("-"));
    return out;
}

TEST(ChartFigures, TeamIssuesSumTheMonthsIssuesPerTeamLargestFirst) {
    const Table summary = summaryOf({{u"0101001", 3, "100.00"},
                                     {u"0201001", 3, "50.50"},
                                     {u"0101002", 12, "400.00"},
                                     {u"0101001", 7, "80.00", u"收"}, // a receipt: never a bar
                                     {u"0101001", 0, "20.00"},
                                     {u"0201001", 8, "150.50"},
                                     {u"0201001", 9, "0"}}); // carried, nothing this month: no bar
    const Table teams = teamsOf({{3, u"钢筋班"}, {12, u"木工一队"}});
    const Table codes = codesOf({{u"01", u"钢材"}});
    // The empty last argument means all classes, and the title then names none.
    ChartFigures f = teamIssues(summary, teams, codes, {2025, 3}, {});
    EXPECT_TRUE(f.missing.isEmpty());
    EXPECT_EQ(f.title, "2025年3月各施工队伍领料金额");
    // Team 8 has no record: named by its number; team 0 is a line without a team. Equal
    // amounts keep the team order.
    EXPECT_EQ(f.categories, (QStringList{"木工一队", "钢筋班", "8号队伍", "未填队伍"}));
    ASSERT_EQ(f.series.size(), 1u);
    // Team 3 has 100.00 + 50.50 = 150.50, a tie with team 8. With 400.00 and 20.00 that makes the
    // 721.00 of the note; teams 7 and 9 count neither in the sum nor in the four teams.
    EXPECT_EQ(values(f.series[0]), (QStringList{"400.00", "150.50", "150.50", "20.00"}));
    EXPECT_EQ(f.note, "4个队伍领料，合计 721.00 元");

    // Narrowed to a class.
    f = teamIssues(summary, teams, codes, {2025, 3}, QStringLiteral("01"));
    EXPECT_EQ(f.title, "2025年3月01类（钢材）材料各施工队伍领料金额");
    // Class 01 drops the 0201001 lines: team 3 falls to 100.00 and stays ahead of the 20.00
    // without a team, while team 8 has nothing left and loses its bar.
    EXPECT_EQ(f.categories, (QStringList{"木工一队", "钢筋班", "未填队伍"}));
    // With no line in the class the reason comes back in missing, in place of a chart.
    EXPECT_EQ(teamIssues(summary, teams, codes, {2025, 3}, QStringLiteral("09")).missing, "2025年3月没有队伍领料");
}

TEST(ChartFigures, TeamsBeyondTheBarsAreSummedIntoOneBar) {
    // One team over the limit and four over it, because the two are treated differently.
    for (int teamCount : {kMaxTeamBars + 1, kMaxTeamBars + 4}) {
        SCOPED_TRACE(teamCount);
        std::vector<Drawn> rows;
        // Team n draws n × 10 yuan: the largest are the last teams.
        std::vector<std::string> amounts;
        // All the strings are made before any row takes a c_str(): growing the vector moves its
        // strings, and pointers taken earlier could dangle.
        for (int n = 1; n <= teamCount; ++n) amounts.push_back(std::to_string(n * 10));
        for (int n = 1; n <= teamCount; ++n) rows.push_back({u"0101001", n, amounts[std::size_t(n - 1)].c_str()});
        const ChartFigures f = teamIssues(summaryOf(rows), teamsOf({}), codesOf({}), {2025, 3}, {});
        if (teamCount == kMaxTeamBars + 1) {
            // One team more than the bars: shown as itself, not as a group of one.
            EXPECT_EQ(f.categories.size(), teamCount);
            EXPECT_FALSE(f.restBar);
            continue;
        }
        // The single bars up to the limit, plus the one that gathers the rest: 10 + 20 + 30 + 40 =
        // 100.00.
        ASSERT_EQ(f.categories.size(), kMaxTeamBars + 1);
        EXPECT_TRUE(f.restBar);
        EXPECT_EQ(f.categories.back(), "其余4个队伍");
        EXPECT_EQ(values(f.series[0]).back(), "100.00"); // teams 1 to 4
        EXPECT_EQ(values(f.series[0]).front(), QStringLiteral("%1.00").arg(teamCount * 10));
    }
}

TEST(ChartFigures, YearChartsTakeEachMonthsFileAndLeaveUnprocessedMonthsOut) {
    const Table jan =
        balanceOf({{u"0101001", "100.00", "40.00"}, {u"0102001", "10.00", "5.00"}, {u"0201001", "7.00", "3.00"}});
    const Table feb = balanceOf({{u"0101001", "0", "60.25"}});
    // Slot 0 is January. A null slot is a month that has not been processed.
    std::array<const Table*, 12> months{};
    months[0] = &jan;
    months[1] = &feb;
    // April reuses February's table: a month is known by its slot, not by anything in the file.
    // March is left as a gap between two processed months.
    months[3] = &feb;
    const Table codes = codesOf({{u"0101", u"圆钢"}});

    ChartFigures f = classMonthly(months, codes, 2025, QStringLiteral("0101"));
    EXPECT_EQ(f.title, "2025年0101类（圆钢）材料各月出库金额");
    ASSERT_EQ(f.categories.size(), 12);
    EXPECT_EQ(f.categories[11], "12月");
    // 0102001 is outside class 0101, so January is 40.00 alone. The year is 40.00 + 60.25 + 60.25
    // = 160.50.
    EXPECT_EQ(values(f.series[0]).mid(0, 5), (QStringList{"40.00", "60.25", "-", "60.25", "-"}));
    EXPECT_EQ(f.note, "全年出库合计 160.50 元；3月、5月至12月未登帐");

    f = classMonthly(months, codes, 2025, QStringLiteral("01"));
    // The code table names 0101 but not 01, so the title goes without the bracketed name.
    EXPECT_EQ(f.title, "2025年01类材料各月出库金额");
    // Both codes under 01 count: 40.00 + 5.00.
    EXPECT_EQ(values(f.series[0])[0], "45.00");

    f = receiptsIssues(months, codes, 2025, {});
    ASSERT_EQ(f.series.size(), 2u);
    EXPECT_EQ(f.series[0].name, "收入金额");
    // With no class all three January lines add up: 100.00 + 10.00 + 7.00. February was processed
    // without receipts, hence 0.00 and not a gap.
    EXPECT_EQ(values(f.series[0]).mid(0, 2), (QStringList{"117.00", "0.00"}));
    EXPECT_EQ(values(f.series[1]).mid(0, 2), (QStringList{"48.00", "60.25"}));
    EXPECT_EQ(f.note, "全年收入 117.00 元，出库 168.50 元；3月、5月至12月未登帐");

    const std::array<const Table*, 12> none{};
    EXPECT_EQ(classMonthly(none, codes, 2024, QStringLiteral("01")).missing, "2024年没有登帐的月份");
}

TEST(ChartFigures, TeamMonthlyFollowsOneTeamThroughTheSummaries) {
    const Table mar = summaryOf({{u"0101001", 3, "100.00"},
                                 {u"0201001", 3, "20.00"},
                                 {u"0101001", 4, "999.00"},
                                 {u"0101001", 3, "5.00", u"收"}});
    const Table apr = summaryOf({{u"0101001", 4, "1.00"}});
    std::array<const Table*, 12> months{};
    months[2] = &mar;
    months[3] = &apr;
    const Table teams = teamsOf({{3, u"钢筋班"}});
    ChartFigures f = teamMonthly(months, teams, codesOf({}), 2025, 3, {});
    EXPECT_EQ(f.title, "2025年钢筋班各月领料金额");
    // March is 100.00 + 20.00; team 4 and the receipt stay out. April has a summary in which team
    // 3 does not appear, which is 0.00, while January has no summary at all.
    EXPECT_EQ(values(f.series[0]).mid(0, 5), (QStringList{"-", "-", "120.00", "0.00", "-"}));
    // Two missing months in a row are listed (1、2月); a longer run is written as a range (5月至12月).
    EXPECT_EQ(f.note, "全年领料合计 120.00 元；1、2月、5月至12月未汇总");
    f = teamMonthly(months, teams, codesOf({}), 2025, 3, QStringLiteral("0201"));
    EXPECT_EQ(values(f.series[0])[2], "20.00");
}

TEST(ChartFigures, ClassPrefixesAndAmountText) {
    // A prefix is two or four digits. An empty one passes only where the class is optional.
    struct {
        const char* prefix;
        bool required;
        bool ok;
    } prefixes[] = {{"01", true, true},  {"0101", false, true}, {"", false, true},     {"", true, false},
                    {"1", false, false}, {"010", false, false}, {"01a", false, false}, {"010101", false, false}};
    // The result tests false when the prefix is acceptable, hence the negation.
    for (const auto& c : prefixes)
        EXPECT_EQ(!classPrefixError(QString::fromUtf8(c.prefix), c.required), c.ok) << c.prefix << " " << c.required;

    // Thousands are grouped without counting the sign, a third decimal is rounded off (.891 to
    // .89), and a twelve-digit amount keeps its cents.
    struct {
        const char* amount;
        const char* text;
    } amounts[] = {{"0", "0.00"},
                   {"999.5", "999.50"},
                   {"1000", "1,000.00"},
                   {"-1234567.891", "-1,234,567.89"},
                   {"123456789012.34", "123,456,789,012.34"}};
    for (const auto& c : amounts) EXPECT_EQ(amountText(d(c.amount)), QString::fromUtf8(c.text)) << c.amount;
}

// A temporary application folder holding the summary and the balance of March 2025 and nothing for
// other months, so a case can be given figures or refused by its period alone.
class ChartCommandTest : public ::testing::Test {
protected:
    // The catalogue is set up before any table is built, as summaryOf and balanceOf take their
    // fields from it. The files get the names that Period derives, which is where the command is
    // to find them.
    void SetUp() override {
        app = AppDir(tmp.filePath("app"));
        QString e;
        ASSERT_TRUE(catalogue::init(app, nullptr, &e)) << e.toStdString();
        ASSERT_TRUE(summaryOf({{u"0101001", 3, "1500.00"}, {u"0101001", 4, "2500.00"}})
                        .saveAs(QDir(app.data()).filePath(Period{2025, 3}.summaryFile()), &e));
        ASSERT_TRUE(balanceOf({{u"0101001", "4000.00", "4000.00"}})
                        .saveAs(QDir(app.data()).filePath(Period{2025, 3}.balanceFile()), &e));
    }
    // Puts --app-dir first, so that each run works on the temporary folder.
    test::Outcome chart(const QStringList& args) {
        return test::tessaline(QStringList{QStringLiteral("--app-dir"), app.root(), QStringLiteral("chart")} + args);
    }
    // Width and height from the PNG header; (0, 0) when it is not a PNG.
    static std::pair<int, int> pngSize(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {0, 0};
        // A PNG opens with an 8-byte signature, then the length and type of its first chunk (8
        // bytes), then width at 16 and height at 20, so 24 bytes are enough.
        const QByteArray h = f.read(24);
        if (h.size() < 24 || !h.startsWith("\x89PNG")) return {0, 0};
        // Big-endian, as PNG stores numbers. The uchar casts keep bytes above 127 from being
        // sign-extended into the higher ones.
        auto be = [&](int at) {
            return (uchar(h[at]) << 24) | (uchar(h[at + 1]) << 16) | (uchar(h[at + 2]) << 8) | uchar(h[at + 3]);
        };
        return {be(16), be(20)};
    }
    QTemporaryDir tmp;
    AppDir app;
};

TEST_F(ChartCommandTest, DrawsEachChartAndRefusesWhatItCannotDraw) {
    // The exit code is 0 for a chart drawn, 1 when the period has no figures and 2 when the
    // arguments are refused.
    struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"team-usage", "2025", "3"}, 0, "2025年3月各施工队伍领料金额"},
        {{"class", "2025", "01"}, 0, "全年出库合计 4,000.00 元"},
        {{"team", "2025", "4"}, 0, "全年领料合计 2,500.00 元"},
        {{"receipts", "2025", "--class", "0101"}, 0, "全年收入 4,000.00 元"},
        {{"team-usage", "2025", "4"}, 1, "本月没有进行汇总!"},
        {{"class", "2024", "01"}, 1, "2024年没有登帐的月份"},
        {{"class", "2025", "1"}, 2, "两位或四位"},
        {{"team-usage", "2025", "13"}, 2, "月份"},
        {{"team-usage", "1999", "3"}, 2, "年份"},
        {{"pie", "2025", "3"}, 2, "chart team-usage YEAR MONTH"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // A file of its own for each case, so a PNG left by an earlier case cannot pass for the
        // output of a refused one.
        const QString png = tmp.filePath(QStringLiteral("c%1.png").arg(++n));
        const test::Outcome r = chart(c.args + QStringList{"--png", png});
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        // Either stream will do: the cases mix results with error messages.
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.says))) << (r.out + r.err).toStdString();
        // A refused chart must leave no picture; pngSize gives (0, 0) for a file that does not
        // exist.
        EXPECT_EQ(pngSize(png), c.code == 0 ? std::pair(1280, 720) : std::pair(0, 0));
    }
    EXPECT_EQ(chart({"team-usage", "2025", "3"}).code, 2); // no --png
    // Charts write nothing into the data folder.
    EXPECT_EQ(QDir(app.data()).entryList(QDir::Files).filter(QStringLiteral("2025")).size(), 2);
}

} // namespace
