// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/decimal.h"

#include <gtest/gtest.h>

using tess::Decimal;

// Accepted texts are printed back, so the table fixes the scale as well as the value: "0.000"
// keeps its three decimals, while "7." has no digit after the point and comes back as "7". The
// twenty nines are refused because they exceed a 64-bit integer, which ends near 9.22e18.
TEST(Decimal, ParsesWhatFieldsAndBoxesHold) {
    struct Case {
        const char* text;
        bool ok;
        const char* shown;
    };
    const Case cases[] = {
        {"12.50", true, "12.50"},
        {"  -3 ", true, "-3"},
        {"+.5", true, "0.5"},
        {"7.", true, "7"},
        {"0.000", true, "0.000"},
        {"", false, ""},
        {"   ", false, ""},
        {"1.2.3", false, ""},
        {"12a", false, ""},
        {"-", false, ""},
        {"1e3", false, ""},
        {"*****", false, ""},
        {"99999999999999999999", false, ""},
    };
    for (const Case& c : cases) {
        const auto d = Decimal::parse(c.text);
        // A mismatch ends the test here, so `d` is not read below when a text was wrongly refused.
        ASSERT_EQ(d.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(d->toString(), c.shown) << c.text;
        }
    }
}

TEST(Decimal, RoundsHalfAwayFromZeroWhenStored) {
    struct Case {
        const char* a;
        const char* b;
        int scale;
        const char* product;
    };
    // A tie moves away from zero on both sides: 2.345 becomes 2.35 and -2.345 becomes -2.35.
    // Elsewhere the exact product decides: 12.5 x 0.333 = 4.1625 gives 4.16, and 3.3333 x 3 =
    // 9.9999 carries up to 10.00.
    const Case cases[] = {
        {"2.345", "1", 2, "2.35"},    {"-2.345", "1", 2, "-2.35"},           {"2.344", "1", 2, "2.34"},
        {"12.5", "0.333", 2, "4.16"}, {"3.3333", "3", 2, "10.00"},           {"0.005", "1", 2, "0.01"},
        {"-0.005", "1", 2, "-0.01"},  {"1234.5678", "9.876", 2, "12192.59"}, {"0.1", "0.1", 4, "0.0100"},
    };
    for (const Case& c : cases) {
        const auto p = Decimal::mulRounded(*Decimal::parse(c.a), *Decimal::parse(c.b), c.scale);
        ASSERT_TRUE(p) << c.a << " x " << c.b;
        EXPECT_EQ(p->toString(), c.product) << c.a << " x " << c.b;
    }
    EXPECT_EQ(Decimal::parse("1.005")->rescaled(2)->toString(), "1.01");
    EXPECT_EQ(Decimal::parse("-1.004")->rescaled(2)->toString(), "-1.00");
}

TEST(Decimal, SumsAndComparisonsAreExact) {
    // Binary floating point would leave 0.1 + 0.2 - 0.3 != 0; a trial balance needs exactly 0.
    const Decimal sum = *Decimal::parse("0.1") + *Decimal::parse("0.2") - *Decimal::parse("0.3");
    EXPECT_TRUE(sum.isZero());
    // Equality goes by value, not by scale: 150 hundredths equal 15 tenths.
    EXPECT_EQ(*Decimal::parse("1.50"), *Decimal::parse("1.5"));
    EXPECT_LT(*Decimal::parse("-0.01"), Decimal());
    EXPECT_GT(*Decimal::parse("10"), *Decimal::parse("9.999"));
    // The lowest 64-bit number has no positive counterpart, so printing it by negating first would
    // overflow.
    EXPECT_EQ(Decimal(INT64_MIN, 2).toString(), "-92233720368547758.08");
}

TEST(Decimal, RefusesValuesThatDoNotFit) {
    // Going from scale 0 to scale 2 multiplies by 100, which takes a tenth of the largest number
    // ten times past the range.
    EXPECT_FALSE(Decimal(INT64_MAX / 10, 0).rescaled(2));
    EXPECT_FALSE(Decimal::mulRounded(Decimal(INT64_MAX / 2, 0), Decimal(3, 0), 0));
    // Scales a damaged field header can ask for (its decimals byte) are refused, not overflowed.
    for (const int scale : {19, 40, 255, -1}) {
        EXPECT_FALSE(Decimal(INT64_C(5216496003153887810), 3).rescaled(scale)) << scale;
        EXPECT_FALSE(Decimal(1, 0).rescaled(scale)) << scale;
    }
    // 10^18 still fits in 64 bits and 10^19 does not, so 18 is the largest scale that can hold a
    // 1; the loop above has 19 refused.
    EXPECT_EQ(Decimal(1, 0).rescaled(18)->units(), INT64_C(1000000000000000000));
}
