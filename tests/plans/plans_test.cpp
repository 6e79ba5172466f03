// SPDX-License-Identifier: GPL-3.0-or-later
// Plan rows, the plan query's filters and the plan analyses, over small tables made here.

#include "plans/analysis.h"
#include "plans/entry.h"
#include "plans/query.h"
#include "planrows.h"
#include "store/catalogue.h"
#include "support/appfolder.h"
#include "support/printers.h"
#include "support/process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;

namespace {

// Runs the plan analysis, plan entry and plan query on small tables, first by direct calls and at
// the end through the command line program. Most analysis cases share one set of plans and differ
// in the receipts or issues set against them: balance rows for the total, summary rows for one
// team. Results are flattened to text so that a whole table, its order included, is compared at
// once. Cases that need period files first initialise the catalogue in a temporary folder, then
// save the tables there under the names the analysis looks for.
Decimal d(const char* s) { return *Decimal::parse(s); }

Table blank(QStringView name) { return test::blankTable(name); }

using plantest::addPlans;

// The plans of the analysis cases, in table order.
Table samplePlans() {
    // The order is deliberately unsorted, with 0101009 ahead of 0101001, so the sorted results
    // below cannot come from table order alone.
    Table t = blank(u"cljhku");
    addPlans(t, {
                    {u"2005", u"3", u"0101009", "7", 2, u"A1", u"GJ"},    // planned, never received
                    {u"2005", u"1", u"0101001", "10", 2, u"A1", u"LWG"},  // two months of one material
                    {u"2005", u"4", u"0101001", "100", 2, u"A2", u"LWG"}, // after the month: not counted
                    {u"2005", u"3", u"0101001", "5", 3, u"B7", u"LWG"},   // another team
                    {u"2004", u"12", u"101", "2", 2, u"Z", u"XX"},        // an earlier year counts
                    {u"2005", u"2", u"1010001", "4", 2, u"A1", u"YY"},    // begins with another code
                });
    return t;
}

// One string for each row, as code|year|month|short code|planned|received. Quantities are
// displayed with the field's three decimals and padding, hence the trim; an unplanned material
// shows as "0202001||||0.000|3.000".
QStringList rowsOf(const Table& t) {
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << QStringList{t.text(r, u"材料编号"),
                           t.text(r, u"nf"),
                           t.text(r, u"yf"),
                           t.text(r, u"jm"),
                           t.display(r, t.fieldIndex(u"sjsl")).trimmed(),
                           t.display(r, t.fieldIndex(u"ljsrsl")).trimmed()}
                   .join(QLatin1Char('|'));
    return out;
}

// Sets the code and the cumulative receipts only; the other balance fields stay as appended. A
// zero quantity still makes a row.
Table balanceTable(std::initializer_list<std::pair<const char16_t*, const char*>> cumulative) {
    Table ye(catalogue::structureOf(PeriodKind::Balance).fields);
    QString e;
    for (const auto& [code, qty] : cumulative) {
        const int r = ye.appendBlank();
        ye.setText(r, u"材料编号", code, &e);
        ye.setNumber(r, u"BNSRSL", d(qty), &e);
    }
    return ye;
}

// One summary row: 支 in dir marks an issue and 收 a receipt, and cumulative is the quantity the
// per-team analysis adds up against the plans.
struct Issue {
    const char16_t* code;
    int team;
    const char16_t* dir;
    const char* cumulative;
};

// Uses the summary structure, whose rows carry a team and a direction in addition to the code, so
// the same material can appear several times.
Table summaryTable(std::initializer_list<Issue> rows) {
    Table hz(catalogue::structureOf(PeriodKind::Summary).fields);
    QString e;
    for (const Issue& i : rows) {
        const int r = hz.appendBlank();
        hz.setText(r, u"材料编号", i.code, &e);
        hz.setNumber(r, u"队伍编号", Decimal::fromInt(i.team), &e);
        hz.setText(r, u"收支", i.dir, &e);
        hz.setNumber(r, u"累计数量", d(i.cumulative), &e);
    }
    return hz;
}

TEST(PlanAnalysis, TotalSumsThePlansUpToTheMonthAgainstCumulativeReceipts) {
    const Table plans = samplePlans();
    // 0202001 is received without a plan, while the zero rows for 101 and 0101009 must not disturb
    // their planned quantities.
    const Table ye =
        balanceTable({{u"0101001", "12"}, {u"0202001", "3"}, {u"1010001", "1"}, {u"101", "0"}, {u"0101009", "0"}});
    Table out = blank(u"cljhclku");
    QString e;
    ASSERT_TRUE(plans::analysePlans(plans, ye, 200503, std::nullopt, out, &e)) << e.toStdString();
    // For 0101001 the plans of January and March count, 10 + 5 = 15 over both teams, and April's
    // 100 is left out. The year, month and short code come from one of its plans. Codes match
    // whole: 101 keeps its 2 and 1010001 its 4 although one begins with the other. Planned codes
    // are in text order.
    EXPECT_EQ(rowsOf(out), (QStringList{
                               "0101001|2005|1|LWG|15.000|12.000", "0101009|2005|3|GJ|7.000|0.000",
                               "101|2004|12|XX|2.000|0.000", "1010001|2005|2|YY|4.000|1.000",
                               "0202001||||0.000|3.000", // received, never planned: after the plans
                           }));
}

TEST(PlanAnalysis, PerTeamTakesThatTeamsPlansAndIssuesOnly) {
    const Table plans = samplePlans();
    // For team 2 and 0101001 only the 6 may count; adding the receipt would give 56 and adding
    // team 3's issue 15.
    const Table hz = summaryTable({
        {u"0101001", 2, u"支", "6"},
        {u"0101001", 2, u"收", "50"}, // a receipt
        {u"0101001", 3, u"支", "9"},  // another team
        {u"0303001", 2, u"支", "2.5"},
        {u"0101009", 2, u"支", "0"},
    });
    Table out = blank(u"cljhclku");
    QString e;
    ASSERT_TRUE(plans::analysePlans(plans, hz, 200503, 2, out, &e)) << e.toStdString();
    // Planned for 0101001 is 10, as team 3's 5 is left out. 0303001 has an issue but no plan, so
    // it follows the planned codes with empty plan fields.
    EXPECT_EQ(rowsOf(out), (QStringList{
                               "0101001|2005|1|LWG|10.000|6.000",
                               "0101009|2005|3|GJ|7.000|0.000",
                               "101|2004|12|XX|2.000|0.000",
                               "1010001|2005|2|YY|4.000|0.000",
                               "0303001||||0.000|2.500",
                           }));
}

// An older plan table with a wider short code: its codes are cut to the analysis field (never
// inside a character) and said once; the run is not lost.
TEST(PlanAnalysis, LongLegacyShortCodesAreCutWithANotice) {
    QTemporaryDir tmp;
    const AppDir app(tmp.filePath("app"));
    QString e;
    ASSERT_TRUE(catalogue::init(app, nullptr, &e));
    // The month in the file name has no leading zero.
    ASSERT_TRUE(balanceTable({{u"0101001", "12"}}).saveAs(app.data() + QStringLiteral("/2005ye3.dbf"), &e));
    std::vector<FieldDef> wide = catalogue::find(u"cljhku")->fields;
    // Widening the field in a copy of the catalogue's structure lets the table hold codes longer
    // than the 10 places of the analysis field.
    for (FieldDef& f : wide)
        if (f.name == QStringLiteral("jm")) f.width = 20;
    Table plans(wide);
    addPlans(plans, {{u"2005", u"3", u"0101001", "5", 2, u"A1", u"LWGLWGLWGLWG"},
                     {u"2005", u"3", u"0101002", "6", 2, u"A1", u"螺纹钢螺纹钢"},
                     {u"2005", u"3", u"0101003", "7", 2, u"A1", u"GJ"}});
    Table out = blank(u"cljhclku");
    RecordingMessages m;
    ASSERT_EQ(plans::monthAnalysis(app, Period::typed("2005", "3"), std::nullopt, plans, out, m), plans::Outcome::Done)
        << m.texts().join(u'|').toStdString();
    // One notice covers both long codes and counts materials; GJ fits and is not counted.
    EXPECT_EQ(m.texts(), QStringList{"有 2 种材料的计划简码超过 10 个字符，分析表中只列出前 10 个字符"});
    // A Chinese character takes two of the ten places, so 螺纹钢螺纹钢 needs 12 and is cut to five
    // characters, while the 12 letters of LWGLWGLWGLWG are cut to ten.
    EXPECT_EQ(rowsOf(out), (QStringList{"0101001|2005|3|LWGLWGLWGL|5.000|12.000",
                                        "0101002|2005|3|螺纹钢螺纹|6.000|0.000", "0101003|2005|3|GJ|7.000|0.000"}));
}

TEST(PlanAnalysis, AMissingPeriodFileIsNamedAsTypedAndLeavesTheResult) {
    QTemporaryDir tmp;
    const AppDir app(tmp.filePath("app"));
    QString e;
    ASSERT_TRUE(catalogue::init(app, nullptr, &e));
    ASSERT_TRUE(balanceTable({{u"0101001", "12"}}).saveAs(app.data() + QStringLiteral("/2005ye3.dbf"), &e));
    const Table plans = samplePlans();
    Table out = blank(u"cljhclku");
    addPlans(out, {});
    // The blank row stands for an earlier result; finding it still there after a failed run shows
    // that the table was not cleared first.
    out.appendBlank();

    // Without a team the analysis needs the balance file, with a team the summary file, and the
    // notice names whichever is missing. The month appears as "04", just as typed.
    const struct {
        std::optional<int> team;
        const char* text;
    } cases[] = {{std::nullopt, "2005年04月材料汇总台帐不存在！！！"}, {2, "2005年04月队伍领料台帐不存在！！！"}};
    for (const auto& c : cases) {
        RecordingMessages m;
        EXPECT_EQ(plans::monthAnalysis(app, Period::typed("2005", "04"), c.team, plans, out, m),
                  plans::Outcome::Missing);
        EXPECT_EQ(m.texts(), QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(out.rowCount(), 1);
    }
    // "03" reads month 3, counting the plans of March.
    RecordingMessages m;
    // The typed "03" has to find the file saved as 2005ye3.dbf, so the zero is dropped for the
    // file name though it is kept in the notice.
    ASSERT_EQ(plans::monthAnalysis(app, Period::typed("2005", "03"), std::nullopt, plans, out, m),
              plans::Outcome::Done);
    EXPECT_EQ(rowsOf(out).first(), "0101001|2005|1|LWG|15.000|12.000");
    // The summary file of March is missing although its balance file is there.
    EXPECT_EQ(plans::monthAnalysis(app, Period::typed("2005", "3"), 2, plans, out, m), plans::Outcome::Missing);
}

// Opening a plan returns the row numbers that match on year, month, team and plan number together.
// With no match it appends one row carrying those four values, unless the plan number is empty.
// The steps build on one another: the row numbers expected later depend on the rows added earlier.
TEST(PlanEntry, ASelectionShowsItsOwnRowsOrOneNewStampedRow) {
    Table t = blank(u"cljhku");
    addPlans(t, {{u"2000", u"3", u"0101001", "5", 2, u"A1", u""},
                 {u"2000", u"3", u"0101002", "6", 2, u"A2", u""},
                 {u"2000", u"3", u"0101003", "7", 3, u"A1", u""}});
    QString e;
    const auto sel = [](const char* month, int team, const char* plan) {
        return plans::PlanSelection::of(Period::typed(QStringLiteral("2000"), QString::fromUtf8(month)), team,
                                        QString::fromUtf8(plan));
    };
    // The month is stored without its leading zero, the form the table's yf field uses, so "03"
    // and "3" select the same plan.
    EXPECT_EQ(sel("03", 2, " A1 ").yf, "3");
    EXPECT_EQ(plans::openPlan(t, sel("03", 2, "A1"), &e), std::vector<int>{0});
    EXPECT_EQ(plans::openPlan(t, sel("3", 2, "A2"), &e), std::vector<int>{1}); // only the plan number differs
    EXPECT_EQ(plans::openPlan(t, sel("3", 3, "A1"), &e), std::vector<int>{2});
    EXPECT_TRUE(plans::openPlan(t, sel("3", 2, ""), &e).empty()); // no plan number: nothing, nothing added
    EXPECT_EQ(t.rowCount(), 3);

    // No row has month 4 or plan B1, so a row is appended after the first three and gets index 3.
    const auto fresh = plans::openPlan(t, sel("04", 2, "B1"), &e);
    ASSERT_EQ(fresh, std::vector<int>{3});
    EXPECT_EQ(QStringList({t.text(3, u"nf"), t.text(3, u"yf"), t.display(3, t.fieldIndex(u"dwbh")).trimmed(),
                           t.text(3, u"jhbh")}),
              (QStringList{"2000", "4", "2", "B1"}));
    EXPECT_EQ(plans::openPlan(t, sel("4", 2, "B1"), &e), std::vector<int>{3}); // not appended twice

    // Ending the screen: zero quantities of every plan go, the others stay.
    t.setNumber(1, t.fieldIndex(u"sjsl"), Decimal(), &e);
    ASSERT_TRUE(plans::purgePlans(t, &e));
    QStringList kept;
    for (int r = 0; r < t.rowCount(); ++r) kept << t.text(r, u"材料编号");
    // Besides the zeroed row 1, the new row for B1 is gone too, as no quantity was entered in it.
    EXPECT_EQ(kept, (QStringList{"0101001", "0101003"}));
}

TEST(PlanQuery, FiltersKeepTheirRows) {
    Table t = blank(u"cljhku");
    addPlans(t, {{u"2000", u"3", u"0101001", "5", 3, u"JH-a1", u"XGJ"},
                 {u"2000", u"12", u"0102001", "6", 2, u"jh-A2", u"gj"},
                 {u"2001", u"3", u"1010001", "7", 3, u"B", u"YG"}});
    // A filter has two levels. An empty outer value means the present selection stays as it is,
    // shown here as "(unchanged)"; an empty inner one lets all rows through; otherwise the inner
    // function decides row by row.
    const auto shown = [&](const plans::Filter& f) {
        QStringList codes;
        for (int r = 0; r < t.rowCount(); ++r)
            if (f && (!*f || (*f)(t, r))) codes << t.text(r, u"材料编号");
        return f ? codes.join(',') : QStringLiteral("(unchanged)");
    };
    // Search text is trimmed and compared without regard to case: " Gj " finds XGJ and gj. Blank
    // text in a contains filter matches no row, whereas an empty code leaves the selection alone.
    // The code filter looks at the beginning only, so "01" does not find 1010001, which has 01
    // further in.
    const struct {
        const char* what;
        plans::Filter filter;
        const char* rows;
    } cases[] = {
        {"short code, any case", plans::containsFilter(t, QStringLiteral("jm"), QStringLiteral(" Gj ")),
         "0101001,0102001"},
        {"empty short code", plans::containsFilter(t, QStringLiteral("jm"), QStringLiteral("  ")), ""},
        {"plan number part", plans::containsFilter(t, QStringLiteral("jhbh"), QStringLiteral("H-A")),
         "0101001,0102001"},
        {"code prefix", plans::codeFilter(t, QStringLiteral("01")), "0101001,0102001"},
        {"empty code", plans::codeFilter(t, QString()), "(unchanged)"},
        {"month typed 03", plans::timeFilter(t, Period::typed(QStringLiteral("2000"), QStringLiteral("03"))),
         "0101001"},
        {"team", plans::teamFilter(t, 3), "0101001,1010001"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.filter), QString::fromUtf8(c.rows)) << c.what;

    // Year times 100 plus month, 2000 * 100 + 3 = 200003, so periods compare correctly across
    // years: 200412 is below 200503. Blanks around the year are ignored.
    EXPECT_EQ(plans::periodNumber(QStringLiteral("2000"), QStringLiteral("3")), 200003);
    EXPECT_EQ(plans::periodNumber(QStringLiteral("2000"), QStringLiteral("03")), 200003);
    EXPECT_EQ(plans::periodNumber(QStringLiteral(" 2005 "), QStringLiteral("12")), 200512);
}

TEST(PlanAnalysisCommand, WritesTheResultTotalOrPerTeam) {
    QTemporaryDir tmp;
    const AppDir app(tmp.filePath("app"));
    QString e;
    ASSERT_TRUE(catalogue::init(app, nullptr, &e));
    ASSERT_TRUE(balanceTable({{u"0101001", "12"}}).saveAs(app.data() + QStringLiteral("/2005ye3.dbf"), &e));
    // Both period files of March exist, so the total and the team run can each succeed; there is
    // none for April.
    ASSERT_TRUE(summaryTable({{u"0101001", 2, u"支", "2.5"}}).saveAs(app.data() + QStringLiteral("/2005HZ3.DBF"), &e));
    ASSERT_TRUE(samplePlans().saveAs(catalogue::pathOf(app, u"cljhku"), &e));
    auto run = [&](const QStringList& args) {
        return test::tessaline(QStringList{QStringLiteral("--app-dir"), app.root(), QStringLiteral("plan-analysis")} +
                               args);
    };
    // Opens the result file anew at each call, so the checks see what the separate process wrote
    // to disk.
    auto stored = [&] { return rowsOf(*Table::open(catalogue::pathOf(app, u"cljhclku"), OpenMode::ReadOnly, &e)); };

    const auto total = run({QStringLiteral("2005"), QStringLiteral("3")});
    ASSERT_EQ(total.code, 0) << total.err.toStdString();
    EXPECT_EQ(total.out.split('\n', Qt::SkipEmptyParts).value(1), "0101001\t\t15.000\t12.000\t3.000");
    // The four planned codes up to March; the balance file adds none, since its single code is
    // planned too.
    EXPECT_EQ(stored().size(), 4);

    const auto team = run({QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("--team"), QStringLiteral("2")});
    ASSERT_EQ(team.code, 0) << team.err.toStdString();
    // The team run replaces the total's result: planned falls from 15 to 10 and the issue of 2.5
    // takes the place of the receipts.
    EXPECT_EQ(stored().first(), "0101001|2005|1|LWG|10.000|2.500");

    const auto missing =
        run({QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("--team"), QStringLiteral("2")});
    // A missing period file ends with code 1 and its notice on standard output.
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out.trimmed(), "2005年4月队伍领料台帐不存在！！！");
    EXPECT_EQ(stored().first(), "0101001|2005|1|LWG|10.000|2.500"); // nothing written

    // Team 100, an option without its value and the year 1999 are refused as arguments with code
    // 2, which keeps them apart from the 1 of a missing file.
    for (const QStringList& bad :
         {QStringList{"2005", "3", "--team", "100"}, QStringList{"2005", "3", "--team"}, QStringList{"1999", "3"}}) {
        const auto r = run(bad);
        EXPECT_EQ(r.code, 2) << bad.join(' ').toStdString();
    }
}

} // namespace
