// SPDX-License-Identifier: GPL-3.0-or-later
// The trial balance: the two passes, the month and the all-slips runs, and its command.

#include "fixture.h"
#include "slips/trialbalance.h"
#include "support/printers.h"
#include "support/process.h"

#include <deque>

using namespace slipstest;
using tess::Period;
using tess::RecordingMessages;
using tess::slips::TrialOutcome;

namespace {

namespace f = tess::slips::f;

// "code price dir qty" per line, amount price × qty (or 150 for a quantity of 0).
Line line(const char* slip, const char* code, const char* price, const char* dir, const char* qty) {
    // A quantity of zero marks an adjustment. Price times quantity would be 0.00 there, so such a
    // line gets a fixed 150.
    const bool adjustment = dec(qty).isZero();
    // A Line holds plain pointers, so the text of the amount must outlive it. A deque does not
    // move its elements when more are pushed at the end; a vector would, and the pointers handed
    // out earlier would dangle. Being static, it also outlasts the calling test.
    static std::deque<std::string> amounts; // lines point into it
    amounts.push_back(adjustment ? "150" : tess::Decimal::mulRounded(dec(price), dec(qty), 2)->toString(2));
    // The date and team are the same in every line, whichever month it is saved under. The months
    // in these tests are told apart by the file a line goes into.
    return {slip, "2005-03-07", code, price, 3, dir, qty, amounts.back().c_str()};
}

// Only the slip number and the figures are filled in; date and team stay blank, as the matching
// does not depend on them.
Table linesTable(const std::vector<Line>& lines) {
    Table t(tess::catalogue::find(u"wzku")->fields);
    QString e;
    for (const Line& l : lines) {
        const int r = t.appendBlank();
        t.setText(r, f::slip, QString::fromUtf8(l.slip), &e);
        t.setText(r, f::code, QString::fromUtf8(l.code), &e);
        t.setNumber(r, f::price, dec(l.price), &e);
        t.setText(r, f::direction, QString::fromUtf8(l.dir), &e);
        t.setNumber(r, f::quantity, dec(l.qty), &e);
        t.setNumber(r, f::amount, dec(l.amount), &e);
    }
    return t;
}

// The slip numbers of the lines, in table order.
std::vector<std::string> slipsOf(const Table& t) {
    std::vector<std::string> out;
    for (int r = 0; r < t.rowCount(); ++r) out.push_back(t.trimmed(r, f::slip).toStdString());
    return out;
}

// Lines of one code, price and quantity go first if their receipts and issues balance; then
// whatever is left of one code and price goes if it balances as a whole. With 10 and 5 against 10
// the two tens cancel and the 5 stays, although 15 against 10 would not balance. With 10 and 10
// against 20 no quantity has a counterpart, but the sums agree. In the sorting case, two receipts
// of 7 against one issue of 7 do not cancel in part: all three stay.
TEST(TrialBalanceMatching, TwoPassesLeaveTheUnbalancedLinesInSortedOrder) {
    const struct Case {
        const char* what;
        std::vector<Line> lines;
        // The expected slips are in order, so the comparison checks the sorting as well as what is
        // left. Lines with equal keys keep their table order, as c and f do in the last case.
        std::vector<std::string> left;
    } cases[] = {
        {"10 and 5 against 10 leaves the 5",
         {line("a", "0101001", "3.2", "收", "10"), line("b", "0101001", "3.2", "收", "5"),
          line("c", "0101001", "3.2", "支", "10")},
         {"b"}},
        {"10 and 10 against 20 all go in the second pass",
         {line("a", "0101001", "3.2", "收", "10"), line("b", "0101001", "3.2", "支", "20"),
          line("c", "0101001", "3.2", "收", "10")},
         {}},
        {"10 and 5 against 15",
         {line("a", "0101001", "3.2", "收", "10"), line("b", "0101001", "3.2", "收", "5"),
          line("c", "0101001", "3.2", "支", "15")},
         {}},
        {"prices a cent apart are not matched",
         {line("a", "0101001", "3.25", "支", "10"), line("b", "0101001", "3.20", "收", "10")},
         {"b", "a"}},
        {"quantities compared with every decimal",
         {line("a", "0101001", "2", "收", "10.001"), line("b", "0101001", "2", "支", "10")},
         {"b", "a"}},
        {"an adjustment line is never listed, alone or beside others",
         {line("a", "0202001", "0", "收", "0"), line("b", "0101001", "1", "收", "4"),
          line("c", "0101001", "1", "收", "0")},
         {"b"}},
        {"another code at the same price does not balance",
         {line("a", "0101001", "1", "收", "4"), line("b", "0101002", "1", "支", "4")},
         {"a", "b"}},
        {"sorted by code, price, quantity, then 收 before 支",
         {line("a", "0303001", "1", "收", "1"), line("b", "0101001", "2", "支", "7"),
          line("c", "0101001", "2", "收", "7"), line("d", "0101001", "2", "收", "3"),
          line("e", "0101001", "1", "支", "9"), line("f", "0101001", "2", "收", "7")},
         {"e", "d", "c", "f", "b", "a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(slipsOf(tess::slips::unmatchedLines(linesTable(c.lines))), c.left) << c.what;
}

// One working table and one message recorder serve all three runs. Each run must therefore replace
// the table's rows, while the messages pile up: nothing from the unbalanced month, then one from
// each of the other two.
TEST(TrialBalanceMonth, ListsTheMonthOrSaysItBalancesOrIsMissing) {
    SlipFolder fx;
    fx.month({2005, 3}, {line("a", "0101001", "3.2", "收", "10"), line("b", "0101001", "3.2", "收", "5"),
                         line("c", "0101001", "3.2", "支", "10")});
    fx.month({2005, 4}, {line("a", "0101001", "3.2", "收", "10"), line("c", "0101001", "3.2", "支", "10")});
    Table wzku(tess::catalogue::find(u"wzku")->fields);
    RecordingMessages m;
    // A typed period keeps the month as it was typed. The "03" still finds the file of month 3,
    // and the heading below shows 03, whereas Period{2005, 4} is shown as plain 4.
    EXPECT_EQ(tess::slips::trialMonth(fx.dir, Period::typed("2005", "03"), wzku, m), TrialOutcome::Unbalanced);
    EXPECT_EQ(slipsOf(wzku), std::vector<std::string>{"b"});
    EXPECT_TRUE(m.entries.empty());

    EXPECT_EQ(tess::slips::trialMonth(fx.dir, Period{2005, 4}, wzku, m), TrialOutcome::Balanced);
    // The line left over from March must be gone: a balanced month leaves the table empty.
    EXPECT_EQ(wzku.rowCount(), 0);
    EXPECT_EQ(tess::slips::trialMonth(fx.dir, Period::typed("2005", "05"), wzku, m), TrialOutcome::NoFile);
    ASSERT_EQ(m.entries.size(), 2u);
    EXPECT_EQ(m.entries[0].text, "2005年4月料单收支平衡!!!");
    EXPECT_EQ(m.entries[1].text, "2005年05月物资库不存在!!!");
    EXPECT_EQ(m.entries[1].kind, tess::BoxKind::PlainOk);
    EXPECT_EQ(tess::slips::trialMonthHeading(Period::typed("2005", "03")), "2005 年03月不平料单");
}

// The run ends at the latest month with slips that is not after today, and reaches back through
// consecutive months until one is missing or the year 2000 is met. Months without slips between
// that latest month and today do no harm: with today in August, the run still ends in May. Lines
// before a gap are left out altogether, so the May issue stays unmatched once April is missing.
TEST(TrialBalanceAllSlips, CarriesLinesAcrossMonthsAndStopsAtAGap) {
    const Line marchReceipt = line("m", "0101001", "3.2", "收", "10");
    const Line mayIssue = line("y", "0101001", "3.2", "支", "10");
    const Line other = line("o", "0202001", "5", "收", "2");
    struct Case {
        const char* what;
        std::vector<std::pair<Period, std::vector<Line>>> months;
        Period today;
        std::vector<std::string> left;
        // The first month of the run, or nothing when no month qualifies.
        std::optional<Period> first;
    };
    const Case cases[] = {
        {"a March receipt met by a May issue",
         {{{2005, 3}, {marchReceipt}}, {{2005, 4}, {other}}, {{2005, 5}, {mayIssue}}},
         {2005, 8},
         {"o"},
         Period{2005, 3}},
        {"April missing: March is never seen",
         {{{2005, 3}, {marchReceipt}}, {{2005, 5}, {mayIssue}}},
         {2005, 8},
         {"y"},
         Period{2005, 5}},
        {"today before the later months: they are not the latest",
         {{{2005, 3}, {marchReceipt}}, {{2005, 4}, {other}}, {{2005, 9}, {mayIssue}}},
         {2005, 6},
         {"m", "o"},
         Period{2005, 3}},
        {"months of 2000 are never matched",
         {{{2000, 12}, {mayIssue}}, {{2001, 1}, {marchReceipt}}},
         {2001, 1},
         {"m"},
         Period{2001, 1}},
        {"only 2000 has slips", {{{2000, 11}, {marchReceipt}}, {{2000, 12}, {other}}}, {2001, 3}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, as a month file left from the case before could close a
        // gap or extend the run.
        SlipFolder fx;
        for (const auto& [p, lines] : c.months) fx.month(p, lines);
        Table wzku(tess::catalogue::find(u"wzku")->fields);
        RecordingMessages m;
        const auto outcome = tess::slips::trialAllMonths(fx.dir, c.today, wzku, m);
        EXPECT_EQ(slipsOf(wzku), c.left) << c.what;
        // Nothing left over counts as balanced, even where the run has no month at all, as when
        // only 2000 has slips.
        EXPECT_EQ(outcome, c.left.empty() ? TrialOutcome::Balanced : TrialOutcome::Unbalanced) << c.what;
        EXPECT_EQ(m.texts(), c.left.empty() ? QStringList{"料单收支平衡!!!"} : QStringList{}) << c.what;
        const auto run = tess::slips::trialRun(fx.dir, c.today);
        EXPECT_EQ(run ? std::optional<Period>(run->first) : std::nullopt, c.first) << c.what;
    }
}

// The run over all months has to give the same result as the slow way: match one month, carry what
// is left into the next, and match again. The 120 lines are spread over three codes, two prices
// and four quantities, so many share the same keys.
TEST(TrialBalanceAllSlips, MatchesAsOneMonthWouldOverManyMonths) {
    // The same lines spread over months or put in one month leave the same lines, in the same order.
    std::vector<Line> all;
    const char* codes[] = {"0101001", "0101002", "0202001"};
    const char* prices[] = {"1", "2.5"};
    const char* qtys[] = {"1", "2", "3", "5"};
    int n = 0;
    // As with the amounts in line(), each Line points into these strings, so they are kept in a
    // deque whose elements stay where they are.
    static std::deque<std::string> names;
    for (int i = 0; i < 120; ++i) {
        names.push_back(std::to_string(n++));
        Line l =
            line(names.back().c_str(), codes[i % 3], prices[(i / 3) % 2], (i * 7) % 3 ? "收" : "支", qtys[(i * 5) % 4]);
        all.push_back(l);
    }
    SlipFolder fx;
    // Thirty lines go to each month, January to April, in the order they were made.
    for (int m = 0; m < 4; ++m)
        fx.month({2005, m + 1}, std::vector<Line>(all.begin() + m * 30, all.begin() + (m + 1) * 30));
    Table wzku(tess::catalogue::find(u"wzku")->fields);
    RecordingMessages msg;
    tess::slips::trialAllMonths(fx.dir, {2005, 4}, wzku, msg);
    // Month by month, as the screen does it: what is left is appended to the next month and matched again.
    Table carried(tess::catalogue::find(u"wzku")->fields);
    for (int m = 0; m < 4; ++m) {
        Table month = linesTable(std::vector<Line>(all.begin() + m * 30, all.begin() + (m + 1) * 30));
        QString e;
        // The leftovers of earlier months already stand in the table and the new month goes in
        // after them. Lines with equal keys therefore stay in month order, which the final
        // comparison relies on.
        ASSERT_TRUE(carried.appendFrom(month, &e));
        carried = tess::slips::unmatchedLines(carried);
    }
    // Two empty lists would also be equal, and the comparison below would then show nothing.
    ASSERT_GT(carried.rowCount(), 0);
    EXPECT_EQ(slipsOf(wzku), slipsOf(carried));
}

TEST(TrialBalanceAllSlips, FilesOfOtherFieldWidthsMatchByValue) {
    // An older March file keeps codes ten wide, prices with two decimals and quantities without;
    // April's issue at 3.2000 of 10.000 meets its receipt.
    SlipFolder fx;
    std::vector<tess::FieldDef> old;
    // The loop variable f is a copy, so the catalogue's own definitions are not altered. It does
    // not hide the namespace in f::code, because a name in front of :: is looked up only among
    // namespaces and types.
    for (tess::FieldDef f : tess::catalogue::find(u"wzku")->fields) {
        if (f.name == f::code) f = {f::code, tess::FieldType::Char, 10, 0};
        if (f.name == f::price) f = {f::price, tess::FieldType::Numeric, 10, 2};
        if (f.name == f::quantity) f = {f::quantity, tess::FieldType::Numeric, 8, 0};
        old.push_back(f);
    }
    Table march(old);
    QString e;
    for (const char* qty : {"10", "7"}) {
        const int r = march.appendBlank();
        // The slip is named after its quantity, so the expected "7" names the receipt that found
        // no issue.
        march.setText(r, f::slip, QString::fromUtf8(qty), &e);
        march.setText(r, f::code, QStringLiteral("0101001"), &e);
        march.setNumber(r, f::price, dec("3.20"), &e);
        march.setText(r, f::direction, QStringLiteral("收"), &e);
        march.setNumber(r, f::quantity, dec(qty), &e);
        // Both lines get an amount of 32, which is wrong for the 7. The amount has no part in the
        // matching, so it does not matter here.
        march.setNumber(r, f::amount, dec("32"), &e);
    }
    // Saved straight to the month's file name, so the narrower fields reach the disk as they are
    // defined here.
    ASSERT_TRUE(march.saveAs(QDir(fx.dir.data()).filePath("2005WZ3.dbf"), &e)) << e.toStdString();
    fx.month({2005, 4}, {line("i", "0101001", "3.2", "支", "10")});
    Table wzku(tess::catalogue::find(u"wzku")->fields);
    RecordingMessages m;
    tess::slips::trialAllMonths(fx.dir, {2005, 4}, wzku, m);
    // 3.20 in a field with two decimals must equal 3.2000, and 10 must equal 10.000. Comparing the
    // stored text of the fields would leave all three lines unmatched.
    EXPECT_EQ(slipsOf(wzku), std::vector<std::string>{"7"});
}

// Shortcuts in building the keys would show here. Rounding the figures would join lines that are
// 0.00000001 apart in price, and cutting codes at sixteen bytes would join X and Y. In the case
// where such codes agree, c holds just the first sixteen characters of the others and must still
// stay behind.
TEST(TrialBalanceMatching, KeysAreComparedAsValuesExactly) {
    // Fields wider than the working table's: codes of any length, figures with every decimal
    // and every digit a file may hold.
    const auto wide = [](int decimals) {
        // The figures are twenty characters wide, with the point and the decimals taken out of
        // that. At eight decimals eleven whole digits remain, enough for 9999999999.99999999,
        // which takes nineteen characters.
        std::vector<tess::FieldDef> out;
        for (tess::FieldDef f : tess::catalogue::find(u"wzku")->fields) {
            if (f.name == f::code) f = {f::code, tess::FieldType::Char, 30, 0};
            if (f.name == f::direction) f = {f::direction, tess::FieldType::Char, 4, 0};
            if (f.name == f::price || f.name == f::quantity) f = {f.name, tess::FieldType::Numeric, 20, decimals};
            out.push_back(f);
        }
        return out;
    };
    struct L {
        const char *slip, *code, *price, *dir, *qty;
    };
    const struct Case {
        const char* what;
        std::vector<L> lines;
        std::vector<std::string> left;
        // Eight decimals suit all the cases but one. Fourteen whole digits with a point and eight
        // decimals would need 23 characters, more than the field's twenty; with four decimals they
        // need 19.
        int decimals = 8;
    } cases[] = {
        {"a tenth of a millionth apart",
         {{"a", "0101001", "2", "收", "10.00000010"}, {"b", "0101001", "2", "支", "10"}},
         {"b", "a"}},
        {"fourteen digits, one apart",
         {{"a", "0101001", "2", "收", "10000000000000"}, {"b", "0101001", "2", "支", "10000000000001"}},
         {"a", "b"},
         4},
        {"prices a hundred-millionth apart",
         {{"a", "0101001", "2.00000001", "收", "4"}, {"b", "0101001", "2", "支", "4"}},
         {"b", "a"}},
        {"the largest figures still balance",
         {{"a", "0101001", "9999999999.99999999", "收", "9999999999.99999999"},
          {"b", "0101001", "9999999999.99999999", "收", "9999999999.99999999"},
          {"c", "0101001", "9999999999.99999999", "支", "9999999999.99999999"},
          {"d", "0101001", "9999999999.99999999", "支", "9999999999.99999999"}},
         {}},
        {"codes past sixteen bytes differ at their end",
         {{"a", "01010010101010101X", "1", "收", "4"}, {"b", "01010010101010101Y", "1", "支", "4"}},
         {"a", "b"}},
        {"codes past sixteen bytes that agree balance",
         {{"a", "01010010101010101X", "1", "收", "4"},
          {"b", "01010010101010101X", "1", "支", "4"},
          {"c", "0101001010101010", "1", "收", "4"}},
         {"c"}},
        {"blanks around a code or a direction do not count",
         {{"a", "  0101001", "1", " 收", "4"}, {"b", "0101001", "1", "支", "4"}},
         {}},
    };
    for (const Case& c : cases) {
        Table t(wide(c.decimals));
        QString e;
        for (const L& l : c.lines) {
            const int r = t.appendBlank();
            ASSERT_TRUE(t.setText(r, f::slip, QString::fromUtf8(l.slip), &e));
            // The code goes in as bytes, blanks in front included, so it is the comparison that
            // has to look past them. A value that does not fit stops the test here; otherwise the
            // matching would run on different figures from those in the case.
            ASSERT_TRUE(t.setBytes(r, t.fieldIndex(f::code), l.code, &e)) << e.toStdString();
            ASSERT_TRUE(t.setNumber(r, f::price, dec(l.price), &e)) << c.what << e.toStdString();
            ASSERT_TRUE(t.setText(r, f::direction, QString::fromUtf8(l.dir), &e));
            ASSERT_TRUE(t.setNumber(r, f::quantity, dec(l.qty), &e)) << c.what << e.toStdString();
        }
        // When no line balances, the expected order still shows the comparison at work: 10 comes
        // before 10.00000010, so b is listed ahead of a.
        EXPECT_EQ(slipsOf(tess::slips::unmatchedLines(t)), c.left) << c.what;
    }
}

// Without its direction, quantity, price or code a line cannot be matched. Reading the absent
// field as blank would give a wrong balance, so the file is refused and the message names both the
// file and the field. The one-month run and the run over all months must refuse alike.
TEST(TrialBalanceMonth, AFileWithoutAFieldTheMatchingReadsIsRefused) {
    for (const QString& gone : {f::direction, f::quantity, f::price, f::code}) {
        SlipFolder fx;
        std::vector<tess::FieldDef> fields;
        // Every other field keeps its usual definition, so the one left out is the sole reason for
        // the refusal.
        for (const tess::FieldDef& d : tess::catalogue::find(u"wzku")->fields)
            if (d.name != gone) fields.push_back(d);
        Table t(fields);
        QString e;
        const int r = t.appendBlank();
        t.setText(r, f::slip, QStringLiteral("a"), &e);
        ASSERT_TRUE(t.saveAs(QDir(fx.dir.data()).filePath("2005WZ3.dbf"), &e)) << e.toStdString();
        const QString says = QStringLiteral("文件 2005WZ3.dbf 缺少字段“%1”").arg(gone);
        Table wzku(tess::catalogue::find(u"wzku")->fields);
        RecordingMessages m;
        EXPECT_EQ(tess::slips::trialMonth(fx.dir, Period{2005, 3}, wzku, m), TrialOutcome::Failed)
            << gone.toStdString();
        EXPECT_EQ(m.texts(), QStringList{says});
        // A second recorder, so that each run is shown to give its message exactly once.
        RecordingMessages all;
        EXPECT_EQ(tess::slips::trialAllMonths(fx.dir, {2005, 3}, wzku, all), TrialOutcome::Failed)
            << gone.toStdString();
        EXPECT_EQ(all.texts(), QStringList{says});
    }
}

using tess::test::Outcome;

// Runs the program itself with its own application folder, so the arguments, the exit code and
// both output streams are tested as a user meets them.
Outcome trial(const QString& appDir, const QStringList& args) {
    return tess::test::tessaline(QStringList{QStringLiteral("--app-dir"), appDir, QStringLiteral("trial-balance")} +
                                 args);
}

// Exit code 0 means that the balance was worked out, whether or not lines are left; 1 means that
// the month has no file, and 2 that the arguments were refused.
TEST(TrialBalanceCommand, PrintsTheLinesLeftOrTheBalanceMessage) {
    SlipFolder fx;
    fx.month({2005, 3}, {line("a", "0101001", "3.2", "收", "10"), line("b", "0101001", "3.2", "收", "5"),
                         line("c", "0101001", "3.2", "支", "10")});
    fx.month({2005, 4}, {line("d", "0101001", "3.2", "支", "5")});

    const Outcome month = trial(fx.dir.root(), {"2005", "3"});
    EXPECT_EQ(month.code, 0) << month.err.toStdString();
    const QStringList lines = month.out.split('\n', Qt::SkipEmptyParts);
    // A heading and one line. Empty parts are skipped because the newline at the end would
    // otherwise count as a third.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("日期\t料单编号\t摘要\t材料编号\t队伍编号\t收支\t单价")) << lines[0].toStdString();
    // The date column is passed over and the next nine are compared. The amount agrees with the
    // line: 3.2000 x 5.000 = 16.00.
    EXPECT_EQ(lines[1].split('\t').mid(1, 9).join('|'), "b|购入|0101001|3|收|3.2000|5.000|16.00|张三");

    // March alone leaves the receipt of 5. April's issue of 5 at the same price meets it, so the
    // run over both months balances.
    const Outcome all = trial(fx.dir.root(), {"--all", "--today", "2005-6"});
    EXPECT_EQ(all.code, 0) << all.err.toStdString();
    EXPECT_EQ(all.out, "料单收支平衡!!!\n");

    const struct {
        QStringList args;
        int code;
        const char* out;
    } others[] = {
        {{"2005", "05"}, 1, "2005年05月物资库不存在!!!\n"},
        {{"1999", "3"}, 2, ""},
        {{"2005", "13"}, 2, ""},
        {{"--all", "--today", "2005"}, 2, ""},
        {{"--all", "2005-6"}, 2, ""},
        {{}, 2, ""},
    };
    // The message for a month without a file is a result and goes to standard output. Refused
    // arguments leave that stream empty and explain themselves on the error stream, so a script
    // reading the output never takes a complaint for a listing.
    for (const auto& o : others) {
        const Outcome r = trial(fx.dir.root(), o.args);
        EXPECT_EQ(r.code, o.code) << o.args.join(' ').toStdString();
        if (o.code == 1) {
            EXPECT_EQ(r.out, o.out);
        } else {
            EXPECT_TRUE(r.out.isEmpty() && !r.err.isEmpty()) << o.args.join(' ').toStdString();
        }
    }
}

} // namespace
