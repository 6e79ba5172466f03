// SPDX-License-Identifier: GPL-3.0-or-later
// Negative stock: the posted opening plus a month's receipts less its issues, line by line in
// order of date and slip number; and its command.

#include "fixture.h"
#include "slips/negativestock.h"
#include "support/process.h"

using namespace slipstest;
using tess::Period;

namespace {

namespace f = tess::slips::f;

class NegativeStock : public ::testing::Test {
protected:
    NegativeStock() {
        // February closes with 10 of 0101001 and nothing of the others.
        fx.balance({2005, 2}, {{.code = "0101001", .closeQty = "10"}});
        // Stored out of order: the slips count by date and number.
        fx.month(kMar, {{"3", "2005-03-07", "0101001", "1", 3, "支", "7", "7"},
                        {"2", "2005-03-05", "0101001", "1", 3, "支", "8", "8"},
                        {"1", "2005-03-01", "0101001", "1", 3, "收", "3", "3"},
                        {"4", "2005-03-09", "0101001", "1", 3, "收", "5", "5"},
                        {"5", "2005-03-09", "0101001", "1", 3, "支", "6", "6"},
                        {"1", "2005-03-01", "0202001", "1", 3, "支", "1", "1"},
                        {"6", "2005-03-02", "0303001", "1", 3, "收", "2", "2"},
                        {"7", "2005-03-03", "0303001", "1", 3, "支", "2", "2"}});
    }
    Table slips() {
        return *Table::open(QDir(fx.dir.data()).filePath("2005WZ3.dbf"), tess::OpenMode::ReadOnly, nullptr);
    }

    static inline const Period kMar{2005, 3};
    SlipFolder fx;
};

TEST_F(NegativeStock, IssuesBeyondTheOpeningAndReceiptsSoFarAreFoundInDateOrder) {
    QString e;
    const auto openings = tess::slips::openingStock(fx.dir, kMar, &e);
    ASSERT_TRUE(openings) << e.toStdString();
    const Table t = slips();
    const auto found = tess::slips::negativeStock(t, *openings);
    ASSERT_EQ(found.size(), 2u);
    // 10 + 3 − 8 = 5, − 7 = −2 (slip 3), + 5 = 3, − 6 = −3: first short at slip 3, lowest −3.
    EXPECT_EQ(found[0].code, "0101001");
    EXPECT_EQ(found[0].slip, "3");
    EXPECT_EQ(found[0].date, QDate(2005, 3, 7));
    EXPECT_EQ(found[0].first, dec("-2"));
    EXPECT_EQ(found[0].lowest, dec("-3"));
    // Nothing opened: the first issue is short. Issued what was received: not short.
    EXPECT_EQ(found[1].code, "0202001");
    EXPECT_EQ(found[1].first, dec("-1"));

    // The stock just after each line of 0101001, as the entry screen asks it.
    const char* after[] = {"-2", "5", "13", "3", "-3"};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(tess::slips::stockAfter(t, r, *openings), dec(after[r])) << "row " << r;
    EXPECT_EQ(tess::slips::shortfallText("0101001", "圆钢", QDate(2005, 3, 7), "3", dec("-2.000")),
              "材料 0101001 圆钢 库存不足：2005-03-07 料单 3 支出后结存 -2.000");
}

TEST_F(NegativeStock, TheCommandListsOneLinePerMaterialAndExitsOneWhenAny) {
    const auto run = [&](const QStringList& a) {
        return tess::test::tessaline(QStringList{"--app-dir", fx.dir.root(), "negative-stock"} + a);
    };
    auto r = run({"2005", "3"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.trimmed().split('\n'),
              (QStringList{"材料 0101001 圆钢 库存不足：2005-03-07 料单 3 支出后结存 -2.000，本月最低 -3.000",
                           "材料 0202001 水泥 库存不足：2005-03-01 料单 1 支出后结存 -1.000"}));
    fx.month(kMar, {{"1", "2005-03-01", "0101001", "1", 3, "支", "10", "10"}});
    r = run({"2005", "3"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.trimmed(), "2005年3月没有负库存");
    r = run({"2005", "4"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), "2005年4月物资库不存在!!!");
    ASSERT_TRUE(QFile::remove(QDir(fx.dir.data()).filePath("2005ye2.dbf")));
    r = run({"2005", "3"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), "缺少2005年2月的材料总台帐（2005ye2.dbf），无法计算库存");
}

} // namespace
