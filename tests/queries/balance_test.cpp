// SPDX-License-Identifier: GPL-3.0-or-later
// The balance table query's code tree and its search filters.

#include "queries/balance.h"
#include "store/catalogue.h"
#include "support/printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::queries;

namespace {

// Feeds small month files through the balance query's code tree and checks the lines that come
// out. Each test lists its materials, turns them into a yeku table, has the tree built from it and
// compares the codes in the first column, then single sums looked up by line. Materials are
// grouped by the first two and the first four characters of their code, and a grand total ends the
// table. The last test goes through a file on disk instead, and the filters are tried as
// predicates over a finished tree.
struct Material {
    const char* code;
    const char* jm;
    int receiptQty; // BYSRSL
    int receiptAmt; // BYSRJE in yuan
    int closingAmt; // BYJZJE in yuan
};

Table monthFile(std::initializer_list<Material> ms) {
    Table t(catalogue::find(u"yeku")->fields);
    for (const Material& m : ms) {
        const int r = t.appendBlank();
        t.setText(r, u"材料编号", QString::fromUtf8(m.code), nullptr);
        t.setText(r, u"JM", QString::fromUtf8(m.jm), nullptr);
        t.setNumber(r, u"BYSRSL", Decimal::fromInt(m.receiptQty), nullptr);
        t.setNumber(r, u"BYSRJE", Decimal::fromInt(m.receiptAmt), nullptr);
        t.setNumber(r, u"BYJZJE", Decimal::fromInt(m.closingAmt), nullptr);
        // Each material gets a year-start amount of 1, so this column's grand total counts the
        // materials, and a test can show that such a figure alone does not keep a line.
        t.setNumber(r, u"NCYEJE", Decimal::fromInt(1), nullptr);
    }
    return t;
}

Table tree(const Table& month) {
    Table yeku(catalogue::find(u"yeku")->fields);
    QString error;
    // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT; the test
    // goes on with whatever was built.
    EXPECT_TRUE(buildCodeTree(month, yeku, &error)) << error.toStdString();
    return yeku;
}

// Without a predicate every line counts, which also suits the empty predicate that a filter
// returns for empty text.
QStringList codes(const Table& t, const RowPredicate& keep = {}) {
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        if (!keep || keep(t, r)) out << t.trimmed(r, 0);
    return out;
}

// Gives -1 when no line has the code, so callers look up only codes whose presence they expect.
int lineOf(const Table& t, const QString& code) {
    for (int r = 0; r < t.rowCount(); ++r)
        if (t.trimmed(r, 0) == code) return r;
    return -1;
}

TEST(CodeTree, SubtotalsFollowTheirGroupsAndSingleGroupsGetNone) {
    // Out of order on purpose: the tree is built in code order.
    const Table yeku = tree(monthFile({{"0201001", "GJ", 1, 10, 10},
                                       {"0101002", "XGJ", 2, 20, 20},
                                       {"0102001", "SN", 3, 30, 30},
                                       {"0101001", "YG", 4, 40, 40}}));
    // 0101 has two materials and gets 0101小计; 0102 has one and gets none. 01 holds two
    // four-character groups and gets 01合计, while 02 holds a single one and gets no line of its
    // own.
    EXPECT_EQ(codes(yeku), (QStringList{"0101001", "0101002", "0101小计", "0102001", "01合计", "0201001", "总  计"}));
    const int sub = lineOf(yeku, "0101小计");
    // 2 + 4 from the two materials under 0101.
    EXPECT_EQ(yeku.number(sub, u"BYSRSL"), Decimal::fromInt(6));
    EXPECT_EQ(yeku.number(sub, u"BYSRJE"), Decimal::fromInt(60));
    const int total = lineOf(yeku, "01合计");
    // 6 + 3: the subtotal line is not counted a second time.
    EXPECT_EQ(yeku.number(total, u"BYSRSL"), Decimal::fromInt(9));
    EXPECT_EQ(yeku.number(total, u"BYJZJE"), Decimal::fromInt(90));
    // The details keep their short codes; the sum lines have none.
    EXPECT_EQ(yeku.trimmed(lineOf(yeku, "0101001"), u"JM"), "YG");
    EXPECT_EQ(yeku.trimmed(sub, u"JM"), "");
}

TEST(CodeTree, OneLevelTwoGroupOfSeveralMaterialsGetsASubtotalButNoTotal) {
    const Table yeku = tree(monthFile(
        {{"0301001", "A", 1, 1, 1}, {"0301002", "B", 1, 1, 1}, {"0401001", "C", 1, 1, 1}, {"0402001", "D", 1, 1, 1}}));
    // 03 has all its materials in 0301, so a 03合计 would only repeat 0301小计. 04 is the reverse:
    // 0401 and 0402 have one material each and no subtotal, but together they give 04合计.
    EXPECT_EQ(codes(yeku), (QStringList{"0301001", "0301002", "0301小计", "0401001", "0402001", "04合计", "总  计"}));
}

// Groups are by characters: a code of Chinese characters (two bytes each) or with a blank
// inside groups by its first 2 and 4 characters, beside plain codes of the same prefix.
TEST(CodeTree, CodesBeyondPlainAsciiGroupByCharacters) {
    const Table yeku = tree(monthFile({{"甲乙01", "钢", 1, 1, 1},
                                       {"甲乙02", "J2", 1, 1, 1},
                                       {"甲乙11", "J3", 1, 1, 1},
                                       {"05 1001", "K1", 1, 1, 1},
                                       {"05 1002", "K2", 1, 1, 1},
                                       {"0511001", "K3", 1, 1, 1}}));
    // "05 1" is a four-character group with two materials, and 0511 is another under the same 05.
    // Each 甲乙 code is four characters long and so a group of its own: no subtotals, only 甲乙合计.
    EXPECT_EQ(codes(yeku), (QStringList{"05 1001", "05 1002", "05 1小计", "0511001", "05合计", "甲乙01", "甲乙02",
                                        "甲乙11", "甲乙合计", "总  计"}));
    EXPECT_EQ(yeku.trimmed(lineOf(yeku, "甲乙01"), u"JM"), "钢");
    EXPECT_EQ(yeku.trimmed(lineOf(yeku, "05 1002"), u"JM"), "K2");
}

TEST(CodeTree, MaterialsWithAllFiguresZeroAreLeftOut) {
    // A has nothing but its year-start amount and goes; B stays for its closing amount of 5 alone.
    Table month = monthFile({{"0101001", "A", 0, 0, 0}, {"0101002", "B", 0, 0, 5}});
    // The year-start figures alone do not keep a material.
    const Table yeku = tree(month);
    EXPECT_EQ(codes(yeku), (QStringList{"0101002", "总  计"}));
}

TEST(CodeTree, GrandTotalCarriesAmountsOnly) {
    const Table yeku = tree(monthFile({{"0101001", "A", 4, 40, 40}, {"0201001", "B", 6, 60, 70}}));
    const int grand = yeku.rowCount() - 1;
    EXPECT_EQ(yeku.text(grand, 0), "总  计");
    EXPECT_EQ(yeku.number(grand, u"BYSRJE"), Decimal::fromInt(100));
    EXPECT_EQ(yeku.number(grand, u"BYJZJE"), Decimal::fromInt(110));
    // The quantities 4 and 6 are not added up, while the amounts 40 and 60 are.
    EXPECT_TRUE(yeku.number(grand, u"BYSRSL").isZero());
    EXPECT_EQ(yeku.number(grand, u"NCYEJE"), Decimal::fromInt(2));
    EXPECT_TRUE(yeku.number(grand, u"NCYESL").isZero());
}

TEST(BalanceFilters, ShortCodeHidesSumLinesAndCodePrefixKeepsThem) {
    const Table yeku =
        tree(monthFile({{"0101001", "yg", 1, 1, 1}, {"0101002", "XGJ", 1, 1, 1}, {"0102001", "XS", 1, 1, 1}}));
    // The blanks around x are dropped and it matches XGJ and XS in either case. Sum lines have no
    // short code, so they cannot match.
    EXPECT_EQ(codes(yeku, balanceShortCodeFilter(yeku, " x ")), (QStringList{"0101002", "0102001"}));
    EXPECT_EQ(codes(yeku, balanceShortCodeFilter(yeku, "YG")), QStringList{"0101001"}) << "case is ignored";
    // 0101小计 begins with the prefix typed and stays; 01合计 and the grand total do not.
    EXPECT_EQ(codes(yeku, balanceCodeFilter(yeku, "0101")), (QStringList{"0101001", "0101002", "0101小计"}));
    // The predicate itself is empty here, not one that accepts every line.
    EXPECT_FALSE(balanceShortCodeFilter(yeku, "  ")) << "empty text shows every line";
    EXPECT_FALSE(balanceCodeFilter(yeku, ""));
}

TEST(BalanceLoad, MissingMonthFileIsReportedAndKeepsTheLines) {
    QTemporaryDir tmp;
    AppDir dir(tmp.path());
    ASSERT_TRUE(catalogue::init(dir, nullptr, nullptr));
    // One material and the grand total: the two lines that must still be there after the failed
    // load.
    Table yeku = tree(monthFile({{"0101001", "A", 1, 1, 1}}));
    RecordingMessages messages;
    EXPECT_EQ(loadBalanceMonth(dir, {2025, 3}, yeku, messages), LoadOutcome::Missing);
    EXPECT_EQ(messages.texts(), QStringList{"本月材料汇总台帐不存在!"});
    EXPECT_EQ(messages.entries[0].kind, BoxKind::Notice);
    EXPECT_EQ(yeku.rowCount(), 2);

    // Written with another letter case, the month file is still found.
    ASSERT_TRUE(
        monthFile({{"0101001", "A", 1, 1, 1}, {"0101002", "B", 1, 1, 1}}).saveAs(dir.data() + "/2025YE3.DBF", nullptr));
    EXPECT_EQ(loadBalanceMonth(dir, {2025, 3}, yeku, messages), LoadOutcome::Loaded);
    // A successful load replaces the earlier lines instead of adding to them.
    EXPECT_EQ(codes(yeku), (QStringList{"0101001", "0101002", "0101小计", "总  计"}));
    EXPECT_EQ(balanceTitle(Period::typed("2025", " 03")), "2025年  03月 材料汇总明细台帐");
}

} // namespace
