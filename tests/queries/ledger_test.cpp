// SPDX-License-Identifier: GPL-3.0-or-later
// The detailed ledger query's filter rules and guards, and the custom condition.

#include "queries/condition.h"
#include "queries/ledger.h"
#include "store/catalogue.h"
#include "support/printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::queries;

namespace {

// Fills a small ledger table in memory and checks which of its lines pass the ledger filters and
// typed conditions, and what is reported when an input is refused. Most tests walk a list of
// cases, pairing an input with the row numbers expected to pass, so changing a fixture line alters
// the expected lists of several tests. kept() turns a filter into such a list and marks a filter
// that was not set. The year loading test also saves the fixture to a temporary folder and reads
// it back.
struct Line {
    const char* date;
    const char* slip;
    const char* summary;
    const char* code;
    int team;
    const char* dir;
    const char* qty;
    const char* amount;
    const char* jm;
};

// Lines 0 … 5.
Table ledgerFixture() {
    const Line lines[] = {
        {"2025-03-01", "000001", "3号楼领用", "0101001", 3, "支", "10", "420.00", "YG"},
        {"2025-03-01", "000001", "3号楼领用", "0101002", 3, "支", "12.5", "50.00", "XGJ"},
        {"2025-03-02", "000002", "进货", "0102001", 0, "收", "20", "1000.00", "SN"},
        {"2025-03-09", "000003", "二号工地", "0201001", 12, "支", "20.001", "80.10", "gj"},
        {"2025-04-01", "000004", "调整差价", "0301001", 0, "收", "0", "12.34", ""},
        {"2025-04-02", "000005", "", "1001001", 5, "支", "-3", "-9.00", "HSZ"},
    };
    Table t(catalogue::find(u"wzmxzku")->fields);
    for (const Line& l : lines) {
        const int r = t.appendBlank();
        // Converts text to the field's own type. A refused value fails the running test with its
        // reason, but filling goes on, so later failures may follow from the first one.
        auto set = [&](const char* f, const QString& v) {
            QString e;
            EXPECT_TRUE(t.setFromText(r, t.fieldIndex(QString::fromUtf8(f)), v, &e)) << e.toStdString();
        };
        set("日期", l.date);
        set("料单编号", l.slip);
        set("摘要", QString::fromUtf8(l.summary));
        set("材料编号", l.code);
        set("队伍编号", QString::number(l.team));
        set("收支", QString::fromUtf8(l.dir));
        set("数量", l.qty);
        set("金额", l.amount);
        set("JM", l.jm);
        set("月份", l.date[6] == '3' ? "3" : "4");
    }
    return t;
}

// Three outcomes are told apart: no filter gives {-1}, a filter holding an empty predicate gives
// all the rows, and otherwise the rows for which the predicate is true are listed in table order.
std::vector<int> kept(const Table& t, const std::optional<RowPredicate>& f) {
    std::vector<int> out;
    if (!f) return {-1}; // guard not met: no filter set
    for (int r = 0; r < t.rowCount(); ++r)
        if (!*f || (*f)(t, r)) out.push_back(r);
    return out;
}
// No row has the number -1, so this differs from {}, which means that a filter was set and matched
// nothing.
const std::vector<int> kNoFilter{-1};

TEST(TextValue, IsTheNumberATextBeginsWith) {
    struct Case {
        const char* text;
        const char* value;
    };
    // Leading blanks are skipped, "。" counts as a decimal point, and reading stops at the first
    // character that cannot continue the number: "1.2.3" gives 1.2. Text that does not begin with
    // a number gives 0.
    const Case cases[] = {{"12。5", "12.5"}, {" 3号", "3"},   {"号", "0"},    {"", "0"},       {"000", "0"},
                          {"-2.5x", "-2.5"}, {"0101", "101"}, {"abc12", "0"}, {"1.2.3", "1.2"}};
    for (const Case& c : cases) EXPECT_EQ(textValue(QString::fromUtf8(c.text)), *Decimal::parse(c.value)) << c.text;
}

TEST(LedgerFilters, EachRuleWithItsGuard) {
    const Table t = ledgerFixture();
    using namespace ledger;
    struct Case {
        const char* what;
        std::optional<RowPredicate> filter;
        std::vector<int> rows;
    };
    // The guards differ by rule: an empty summary or short code sets a filter that keeps nothing,
    // while an empty slip number or team sets none. Figures compare by value, so "03" finds team 3
    // and "80.1" finds 80.10. The range 10 to 20 takes 10, 12.5 and 20 but not 20.001.
    const Case cases[] = {
        {"short code, any case", shortCode(t, " g "), {0, 1, 3}},
        {"short code inside", shortCode(t, "sz"), {5}},
        {"empty short code keeps nothing", shortCode(t, ""), {}},
        {"code prefix", code(t, "0101"), {0, 1}},
        {"code of value 0 sets nothing", code(t, "000"), kNoFilter},
        {"summary beginning with a digit sets nothing", summary(t, "3号"), kNoFilter},
        {"summary word", summary(t, "号"), {0, 1, 3}},
        {"empty summary keeps nothing", summary(t, " "), {}},
        {"quantity", quantity(t, "12。5"), {1}},
        {"quantity 0 sets nothing", quantity(t, "0"), kNoFilter},
        {"range includes both ends", quantityRange(t, "10", "20"), {0, 1, 2}},
        {"range with empty boxes is 0 to 0", quantityRange(t, "", ""), {4}},
        {"negative range", quantityRange(t, "-5", "0"), {4, 5}},
        {"amount", amount(t, "80.1"), {3}},
        {"amount 0 sets nothing", amount(t, "0.00"), kNoFilter},
        {"slip number", slipNumber(t, " 000001 "), {0, 1}},
        {"empty slip number sets nothing", slipNumber(t, "  "), kNoFilter},
        {"team number by value", team(t, "03"), {0, 1}},
        {"team 0", team(t, "0"), {2, 4}},
        {"empty team sets nothing", team(t, ""), kNoFilter},
        {"day", day(t, QDate(2025, 3, 1)), {0, 1}},
        {"day without lines", day(t, QDate(2025, 5, 1)), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(kept(t, c.filter), c.rows) << c.what;
}

TEST(LedgerLoad, MissingYearIsReportedAndLinesStay) {
    QTemporaryDir tmp;
    AppDir dir(tmp.path());
    ASSERT_TRUE(catalogue::init(dir, nullptr, nullptr));
    Table shown = ledgerFixture();
    RecordingMessages messages;
    // This load has to run before the year's file is saved below. The typed year carries a
    // trailing blank, which must be gone from the message.
    EXPECT_FALSE(loadLedgerYear(dir, Period::typed("2024 ", ""), shown, messages));
    EXPECT_EQ(messages.texts(), QStringList{"2024 年明细帐不存在......"});
    EXPECT_EQ(messages.entries[0].kind, BoxKind::PlainOk);
    // A failed load must leave the lines already shown as they were.
    EXPECT_EQ(shown.rowCount(), 6);

    // From here the year exists under the name the loader looks for, the year followed by
    // "mxku.dbf" in the data folder.
    ASSERT_TRUE(ledgerFixture().saveAs(dir.data() + "/2024mxku.dbf", nullptr));
    Table empty(catalogue::find(u"wzmxzku")->fields);
    ASSERT_TRUE(loadLedgerYear(dir, Period{2024}, empty, messages));
    EXPECT_EQ(empty.rowCount(), 6);
    EXPECT_EQ(empty.trimmed(3, u"材料编号"), "0201001") << "stored order kept";
    EXPECT_EQ(ledgerTitle(Period::typed(" 2024 ", "")), "2024年物资材料明细帐查询");
}

TEST(CustomCondition, ValidConditionsSelectTheirLines) {
    const Table t = ledgerFixture();
    struct Case {
        const char* text;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"数量 >= 10 AND 数量 <= 20", {0, 1, 2}},
        {"数量>=10.AND.收支=\"收\"", {2}},
        {"收支 = '支' .and. .not. 队伍编号 = 3", {3, 5}},
        {"收支 == [收] OR 金额 < 0", {2, 4, 5}},
        {"NOT (收支 = \"收\" OR 数量 > 12)", {0, 5}},
        {"\"号\" $ 摘要", {0, 1, 3}},
        {"\"\" $ 摘要", {}},
        {"日期 = {^2025-03-01}", {0, 1}},
        {"日期 >= {2025-04-01} && 金额 # 12.34", {5}},
        {"日期 < {2025/03/02}", {0, 1}},
        {"材料编号 <> \"0101001\" AND 材料编号 < \"02\"", {1, 2}},
        {"单价 * 数量 != 金额 AND 月份 = 4", {4, 5}},
        {"金额 - 12.34 = 0", {4}},
        {"数量 = -3", {5}},
        {"jm = \"gj\"", {3}},
        {"（数量＞＝２０）", {2, 3}},
        {"摘要 = “进货”", {2}},
        {"数量 = 12。5", {1}},
        {".T.", {0, 1, 2, 3, 4, 5}},
        {"日期 = {}", {}},
    };
    for (const Case& c : cases) {
        QString why;
        auto cond = Condition::parse(QString::fromUtf8(c.text), t, &why);
        // ASSERT ends the whole test here, because the loop below dereferences the condition.
        ASSERT_TRUE(cond) << c.text << ": " << why.toStdString();
        std::vector<int> got;
        for (int r = 0; r < t.rowCount(); ++r)
            if (cond->holds(t, r)) got.push_back(r);
        EXPECT_EQ(got, c.rows) << c.text;
    }
}

// "=" on texts is non-exact (a text equals a shorter one it begins with), "==" exact; the
// byte path (field against a constant) and the general path (two fields) agree.
TEST(CustomCondition, TextEqualsIsNonExactAndDoubleEqualsExact) {
    const Table t = ledgerFixture();
    struct Case {
        const char* text;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"材料编号 = \"0101\"", {0, 1}},
        {"材料编号 = \"0101  \"", {0, 1}},
        {"材料编号 == \"0101\"", {}},
        {"材料编号 == \"0101001\"", {0}},
        {"材料编号 <> \"0101\"", {2, 3, 4, 5}},
        {"\"0101\" = 材料编号", {}},
        {"\"01010019\" = 材料编号", {0}},
        {"摘要 = \"3号\"", {0, 1}},
        {"摘要 = \"\"", {0, 1, 2, 3, 4, 5}},
        {"摘要 == \"\"", {5}},
        {"摘要 = 摘要 AND 材料编号 = 料单编号", {}},
        {"收支 = 摘要", {5}},
        {"收支 == 摘要 OR 收支 <> 摘要", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        QString why;
        auto cond = Condition::parse(QString::fromUtf8(c.text), t, &why);
        ASSERT_TRUE(cond) << c.text << ": " << why.toStdString();
        std::vector<int> got;
        for (int r = 0; r < t.rowCount(); ++r)
            if (cond->holds(t, r)) got.push_back(r);
        EXPECT_EQ(got, c.rows) << c.text;
    }
}

TEST(CustomCondition, InvalidConditionsAreRefused) {
    const Table t = ledgerFixture();
    // The refusals cover empty input, a bare value, unfinished or unbalanced text, an unknown
    // field, mixed types, a day missing from the calendar, chained comparisons and anything left
    // over after a complete condition.
    for (const char* text : {"", "   ", "数量", "数量 +", "数量 > ", "数量 > 10)", "(数量 > 10", "没有的字段 = 1",
                             "收支 = 1", "数量 $ 摘要", "日期 = {2025-02-30}", "摘要 = \"未完", "数量 > 10 AND",
                             "数量 >< 10", "数量 > 10; DELETE", "1 = 1 = 1", "收支 + 1 > 0", ".X.", "金额 = 1.2.3"}) {
        QString why;
        EXPECT_FALSE(Condition::parse(QString::fromUtf8(text), t, &why)) << text;
    }
}

TEST(CustomCondition, DeepNestingIsRefusedAndFiguresBeyondRangeMatchNothing) {
    const Table t = ledgerFixture();
    // Nesting a person would type still parses; far deeper is a refusal, not a stack overflow.
    const auto nested = [](const char* open, int n, const char* core, const char* close) {
        QString s;
        for (int i = 0; i < n; ++i) s += QString::fromUtf8(open);
        s += QString::fromUtf8(core);
        for (int i = 0; i < n; ++i) s += QString::fromUtf8(close);
        return s;
    };
    QString chain = QStringLiteral("数量");
    // A long flat sum has no brackets at all, yet it must be refused like deep nesting.
    for (int i = 0; i < 20000; ++i) chain += QStringLiteral(" + 数量");
    const struct {
        QString text;
        bool parses;
    } cases[] = {
        {nested("(", 50, "数量 > 1", ")"), true}, {nested("(", 100000, "数量 > 1", ")"), false},
        {nested("!", 100000, ".T.", ""), false},  {nested("-", 100000, "1", "") + QStringLiteral(" > 0"), false},
        {chain + QStringLiteral(" > 0"), false},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(bool(Condition::parse(c.text, t, &why)), c.parses) << c.text.left(40).toStdString();
        if (!c.parses) {
            EXPECT_FALSE(why.isEmpty());
        }
    }
    RecordingMessages messages;
    // The same refusal has to reach the user as a single message when it comes through the
    // ledger's own entry point.
    EXPECT_FALSE(ledger::condition(t, nested("(", 100000, "数量 > 1", ")"), messages));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("自定义查询条件((((") && messages.texts()[0].endsWith("错误!"));

    // The negation of the most negative figure has no value: no line meets either comparison.
    for (const char* text : {"-(-9223372036854775807 - 1) < 0", "-(-9223372036854775807 - 1) >= 0",
                             "9223372036854775807 + 数量 > 0", "-9223372036854775807 - 2 * 数量 < 0"}) {
        // 9223372036854775807 is the largest signed 64-bit number, so the bracket gives the
        // smallest one, whose negation does not fit. A comparison without a value fails in both
        // directions, "< 0" as well as ">= 0". The sums with 数量 are expected to match nothing even
        // on the lines where it is 0 or -3.
        auto c = Condition::parse(QString::fromUtf8(text), t);
        ASSERT_TRUE(c) << text;
        EXPECT_TRUE(kept(t, c->predicate()).empty()) << text;
    }
}

TEST(CustomCondition, AnInvalidOneGivesTheMessageAndSetsNothing) {
    const Table t = ledgerFixture();
    RecordingMessages messages;
    EXPECT_FALSE(ledger::condition(t, "  数量 >> 3 ", messages));
    // The condition is quoted without its outer blanks.
    EXPECT_EQ(messages.texts(), QStringList{"自定义查询条件数量 >> 3错误!"});
    EXPECT_EQ(messages.entries[0].kind, BoxKind::PlainOk);
    auto ok = ledger::condition(t, "队伍编号 = 12", messages);
    ASSERT_TRUE(ok);
    EXPECT_EQ(kept(t, ok), std::vector<int>{3});
    // A valid condition adds no message, so the count is still the one from the refusal above.
    EXPECT_EQ(messages.entries.size(), 1u);

    // A pasted condition of 120 KB is quoted at a readable length, and so is what the parser
    // says about a huge figure or name in it.
    const QString pasted = QStringLiteral("数量 >> ") + QString(120000, QLatin1Char('9'));
    EXPECT_FALSE(ledger::condition(t, pasted, messages));
    ASSERT_EQ(messages.entries.size(), 2u);
    EXPECT_LT(messages.texts()[1].size(), 200);
    EXPECT_TRUE(messages.texts()[1].startsWith("自定义查询条件数量 >> 999") && messages.texts()[1].endsWith("…错误!"));
    // The first text is a huge figure with a second decimal point, the second a field name of
    // 120000 characters. Both reasons must stay under 200 characters.
    for (const QString& text :
         {QString(120000, QLatin1Char('9')) + QStringLiteral(".5.5"), QString(120000, QChar(0x6570))}) {
        QString why;
        EXPECT_FALSE(Condition::parse(text, t, &why));
        EXPECT_LT(why.size(), 200) << why.left(200).toStdString();
    }
}

} // namespace

namespace {

// "丄" is stored as the bytes 81 41: its second byte is an ASCII "A".
TEST(LedgerFilters, TextSearchesMatchWholeCharactersOnly) {
    Table t(catalogue::find(u"wzmxzku")->fields);
    for (const char* s : {"丄", "A丄", "丄号"}) {
        const int r = t.appendBlank();
        ASSERT_TRUE(t.setText(r, u"摘要", QString::fromUtf8(s), nullptr));
        ASSERT_TRUE(t.setText(r, u"JM", QString::fromUtf8(s), nullptr));
    }
    RecordingMessages messages;
    EXPECT_EQ(kept(t, ledger::summary(t, "A")), std::vector<int>{1});
    EXPECT_EQ(kept(t, ledger::shortCode(t, "a")), std::vector<int>{1});
    EXPECT_EQ(kept(t, ledger::condition(t, "\"A\" $ 摘要", messages)), std::vector<int>{1});
    EXPECT_EQ(kept(t, ledger::condition(t, "摘要 = \"丄\"", messages)), (std::vector<int>{0, 2}));
    EXPECT_EQ(kept(t, ledger::condition(t, "摘要 == \"丄\"", messages)), std::vector<int>{0});
    EXPECT_EQ(kept(t, ledger::summary(t, "丄号")), std::vector<int>{2});
}

} // namespace
