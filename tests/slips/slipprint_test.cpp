// SPDX-License-Identifier: GPL-3.0-or-later
// The printed slip: pages of ten lines, filler lines, and the amount in capital numerals.

#include "slips/slipprint.h"
#include "store/catalogue.h"

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::slips;

namespace {

// A run of zeros inside the number is read as a single 零: 1005.30 has two zeros and one 零.
// Trailing zeros are silent, as in 1200000.00. When the units digit is zero, 零 also stands before
// the jiao, so 10.50 gives 壹拾元零伍角整. 整 closes an amount that has no fen. Below one yuan there is no
// 元, so 0.05 is just 伍分. 12.345 is rounded to 12.35 before it is spelled out.
TEST(AmountInWords, FollowsTheDigitRules) {
    const struct {
        const char* amount;
        const char* words;
    } cases[] = {
        {"1005.30", "壹仟零伍元叁角整"},
        {"100.00", "壹佰元整"},
        {"10.50", "壹拾元零伍角整"},
        {"0.05", "伍分"},
        {"1200000.00", "壹佰贰拾万元整"},
        {"100000000.00", "壹亿元整"},
        {"0", "整"},
        // zeros in every place
        {"10000.01", "壹万元零壹分"},
        {"101.01", "壹佰零壹元零壹分"},
        {"0.10", "壹角整"},
        {"100010001.00", "壹亿零壹万零壹元整"},
        {"100000001.00", "壹亿零壹元整"},
        {"1000000000.00", "壹拾亿元整"},
        {"30005000.60", "叁仟万零伍仟元零陆角整"},
        {"987654321.99", "玖亿捌仟柒佰陆拾伍万肆仟叁佰贰拾壹元玖角玖分"},
        // more decimals than fen: rounded half away from zero
        {"12.345", "壹拾贰元叁角伍分"},
        {"-5.00", "负伍元整"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(amountInWords(*Decimal::parse(c.amount)), QString::fromUtf8(c.words)) << c.amount;
    }
}

// --- slips

Table slipTable(const std::vector<std::pair<const char*, const char*>>& lines) {
    Table t(catalogue::find(u"wzku")->fields);
    for (const auto& [slip, amount] : lines) {
        const int r = t.appendBlank();
        QString e;
        EXPECT_TRUE(t.setText(r, u"料单编号", QString::fromUtf8(slip), &e));
        EXPECT_TRUE(t.setNumber(r, u"金额", *Decimal::parse(amount), &e));
        EXPECT_TRUE(t.setText(r, u"材料编号", QStringLiteral("0101001"), &e));
    }
    return t;
}

std::vector<int> pages(const Table& t, const std::vector<int>& rows) {
    std::vector<int> out;
    for (int r : rows) out.push_back(int(t.number(r, t.fieldIndex(u"fz")).units()));
    return out;
}

// Thirteen lines need two pages, so 20 - 13 = 7 blank ones fill the second. Added to the table's
// 14 rows they make 21. The total is 13 x 1.10 = 14.30, without the 99.00 of the other slip. The
// number is passed with blanks around it and must still find its lines.
TEST(PrepareSlip, TenLinesAPageWithBlankLinesOnTheLast) {
    std::vector<std::pair<const char*, const char*>> lines;
    for (int i = 0; i < 13; ++i) lines.push_back({"000007", "1.10"});
    // The other slip sits at row 4, so the wanted rows are not consecutive. Code that assumes one
    // unbroken block would pick up the 99.00.
    lines.insert(lines.begin() + 4, {"000008", "99.00"}); // another slip in between
    Table wzku = slipTable(lines);
    SlipPrint p;
    int dyldyh = 0;
    QString e;
    ASSERT_TRUE(prepareSlip(wzku, QStringLiteral(" 000007 "), &p, &dyldyh, &e)) << e.toStdString();
    // The line count leaves out the filler, while p.rows includes it.
    EXPECT_EQ(p.lines, 13);
    EXPECT_EQ(dyldyh, 2);
    EXPECT_EQ(p.total, *Decimal::parse("14.30"));
    EXPECT_EQ(p.words, QStringLiteral("壹拾肆元叁角整"));
    ASSERT_EQ(p.rows.size(), 20u);
    std::vector<int> expected(10, 1);
    expected.resize(20, 2);
    EXPECT_EQ(pages(wzku, p.rows), expected);
    EXPECT_EQ(wzku.rowCount(), 21); // seven blank lines of the slip appended
    // The filler lines carry the slip number and a zero amount. The number is what makes them
    // print with the slip, and the zero keeps them out of the total.
    for (std::size_t i = 13; i < 20; ++i) {
        EXPECT_EQ(wzku.trimmed(p.rows[i], u"料单编号"), QStringLiteral("000007"));
        EXPECT_TRUE(wzku.number(p.rows[i], u"金额").isZero());
    }
    EXPECT_TRUE(wzku.number(4, u"fz").isZero()) << "the other slip is left alone";

    // Prepared again: the blank lines count, so twenty lines make two full pages.
    ASSERT_TRUE(prepareSlip(wzku, QStringLiteral("000007"), &p, &dyldyh, &e));
    EXPECT_EQ(p.lines, 20);
    EXPECT_EQ(wzku.rowCount(), 21);
    EXPECT_EQ(dyldyh, 2);
    EXPECT_EQ(p.total, *Decimal::parse("14.30"));
}

// Ten lines fill one page and must not start an empty second one. The page count goes in as 5 to
// show that it is overwritten, and 10 x 100.00 spells 壹仟元整.
TEST(PrepareSlip, FullPageAndEmptySlip) {
    Table wzku = slipTable(std::vector<std::pair<const char*, const char*>>(10, {"000001", "100.00"}));
    SlipPrint p;
    int dyldyh = 5;
    QString e;
    ASSERT_TRUE(prepareSlip(wzku, QStringLiteral("000001"), &p, &dyldyh, &e));
    EXPECT_EQ(dyldyh, 1);
    EXPECT_EQ(wzku.rowCount(), 10);
    EXPECT_EQ(p.words, QStringLiteral("壹仟元整"));

    dyldyh = 3;
    // A slip number without lines is not an error. The same SlipPrint is used again, so the rows,
    // total and words of the previous slip must be cleared, while the page count keeps the 3 it
    // came in with.
    ASSERT_TRUE(prepareSlip(wzku, QStringLiteral("000099"), &p, &dyldyh, &e));
    EXPECT_TRUE(p.rows.empty());
    EXPECT_EQ(dyldyh, 3) << "a slip without lines keeps the page count";
    EXPECT_TRUE(p.total.isZero());
    EXPECT_EQ(p.words, QStringLiteral("整"));
    EXPECT_EQ(wzku.rowCount(), 10);
}

} // namespace
