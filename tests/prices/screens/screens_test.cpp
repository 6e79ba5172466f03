// SPDX-License-Identifier: GPL-3.0-or-later
// The budget price and price difference screens, driven as a clerk would.

#include "prices/screens/pricescreens.h"
#include "store/catalogue.h"
#include "shell/session.h"
#include "support/appfolder.h"
#include "support/screentest.h"
#include "support/printers.h"
#include "ui/entrygrid.h"
#include "support/folder.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using tess::test::Driver;
using S = prices::BudgetPriceScreen;

namespace {

// Drives the price screens against an application folder on disk that is made anew for each test.
// Set-up makes the folder, sets the session to month 3 of 2005 and stores three materials. A test
// that needs prices or a month file writes it before opening its screen, then acts through the
// driver and reads the tables back from disk to see what the screen really stored. Answers to
// message boxes are queued before the key or click that raises the box.
class PriceScreens : public test::ScreenTest {
protected:
    void SetUp() override {
        app = test::makeAppFolder(tmp.filePath("app"));
        test::useSession(app, QStringLiteral("2005"), QStringLiteral("3"));
        // All three share one name, so tests tell the rows apart by code.
        test::fillTable(app, u"kmdmku", {{"0101001", "圆钢"}, {"0101002", "圆钢"}, {"0101003", "圆钢"}});
    }
    Driver& open(ui::Screen* s) { return show(s).settle(); }
    Table stored(const char16_t* name) { return test::storedTable(app, name); }
    // Rows reach the disk only with the save at the end, and the table opened exclusively is let
    // go on return, before a screen needs it. A failed ASSERT here leaves only this helper, not
    // the test that called it.
    void storePrices(std::initializer_list<std::pair<const char16_t*, const char*>> rows) {
        QString e;
        auto t = Table::open(catalogue::pathOf(app, u"ysdj"), OpenMode::Exclusive, &e);
        for (const auto& [code, price] : rows) {
            const int r = t->appendBlank();
            t->setText(r, u"材料编号", code, &e);
            t->setNumber(r, u"dj", *Decimal::parse(price), &e);
        }
        ASSERT_TRUE(t->save(&e));
    }

    // Declared before app, so it exists when SetUp takes the path from it and is destroyed after
    // app.
    QTemporaryDir tmp;
    AppDir app;
};

// Opening on an empty ysdj offers one row for each of the three materials. Only 0101002 gets a
// price, so ending saves 1 row and deletes the other 2.
TEST_F(PriceScreens, AnEmptyTableIsSeededAndUnpricedRowsGoAtTheEnd) {
    Driver& d = open(S::make());
    ASSERT_EQ(d.rowCount("priceGrid"), 3);
    // The screen opens with the keyboard in the grid, not in the drop-down below it.
    EXPECT_EQ(d.focusedName(), "priceGrid");
    EXPECT_EQ(d.cell("priceGrid", 2, S::kCode), "0101003");
    EXPECT_EQ(d.cell("priceGrid", 2, S::kName), "圆钢");
    // 3, the ideographic full stop and 25 in the second row's price.
    d.clickCell("priceGrid", 1, S::kPrice).settle().type(QStringLiteral("3。25")).key(Qt::Key_Return).settle();
    EXPECT_EQ(d.current("priceGrid"), std::pair(2, int(S::kPrice))); // one row down, same column
    d.click("结束").settle();
    EXPECT_FALSE(screen);
    EXPECT_EQ(d.messages().statuses, QStringList{"预算单价：保存了 1 行，删除了 2 行"}) << "the unpriced rows went";
    const Table t = stored(u"ysdj");
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.text(0, 0), "0101002");
    EXPECT_EQ(t.number(0, 1), *Decimal::parse("3.25"));
}

// The search box finds a priced material by its code, short code or name, from the name and
// short code of the material table.
TEST_F(PriceScreens, TheSearchBoxFindsByCodeShortCodeOrName) {
    test::fillTable(
        app, u"kmdmku",
        {{"0101001", "圆钢", "", "", "YG"}, {"0201001", "水泥", "", "", "SN"}, {"0202001", "白水泥", "", "", "BSN"}});
    storePrices({{u"0101001", "2"}, {u"0201001", "3"}, {u"0202001", "4"}});
    Driver& d = open(S::make());
    // Each text is searched from the top, not from the current row: after "bsn" has gone to row 2,
    // "水泥" goes back to row 1. Lower case "bsn" finds the short code BSN.
    for (const auto& [typed, row] : {std::pair{"0201", 1}, {"bsn", 2}, {"水泥", 1}, {"01", 0}}) {
        d.focus("searchBox").type(QString::fromUtf8(typed));
        EXPECT_EQ(d.current("priceGrid").first, row) << typed;
    }
    // Typing stops at 水泥 in row 1; Enter goes on to 白水泥 in row 2, which holds the text in its
    // middle.
    d.focus("searchBox").type("水泥").key(Qt::Key_Return);
    EXPECT_EQ(d.current("priceGrid").first, 2) << "Enter finds the next";
}

TEST_F(PriceScreens, APriceReachesTheFileAsItsCellIsLeft) {
    storePrices({{u"0101001", "2"}});
    Driver& d = open(S::make());
    // Return leaves the cell, and leaving it is what writes the price.
    d.clickCell("priceGrid", 0, S::kPrice).settle().type(QStringLiteral("7.5")).key(Qt::Key_Return).settle();
    // On disk while the screen is still open.
    const Table t = stored(u"ysdj");
    ASSERT_GE(t.rowCount(), 1);
    EXPECT_EQ(t.number(0, 1), *Decimal::parse("7.5"));
    EXPECT_TRUE(screen);
}

TEST_F(PriceScreens, AnUnknownCodeAsksAndYesOpensTheQuickAddWithIt) {
    storePrices({{u"0101001", "10"}});
    Driver& d = open(S::make());
    ASSERT_EQ(d.rowCount("priceGrid"), 1); // holds a row: not seeded again
    // Answering No keeps the cursor in the code cell with 0909 still typed.
    d.clickCell("priceGrid", 0, S::kCode).settle().answerNext({Answer::No}).type("0909").key(Qt::Key_Tab).settle();
    EXPECT_EQ(d.messageTexts(), QStringList{"材料编号：0909材料编码库中不存在，需要添加吗？"});
    EXPECT_EQ(d.messages().entries.back().kind, BoxKind::YesNoDefaultNo);
    EXPECT_EQ(d.current("priceGrid"), std::pair(0, int(S::kCode)));

    // Nothing is typed again: a second Tab over the same unknown code repeats the question.
    d.answerNext({Answer::Yes}).key(Qt::Key_Tab).settle();
    ASSERT_TRUE(d.has("materialQuickAdd"));
    // No save button is pressed; the material is in kmdmku once the last box has been left.
    d.focus("nameBox").type("角钢").leave().type("L50").leave().type("吨").leave().type("JG").leave().settle();
    EXPECT_GE(stored(u"kmdmku").findFirst(0, u"0909"), 0);
    EXPECT_EQ(d.cell("priceGrid", 0, S::kName), "角钢");
    // The new name shows in the row, but the cursor waits in the code cell until the next Tab.
    EXPECT_EQ(d.current("priceGrid"), std::pair(0, int(S::kCode)));
    d.focus("priceGrid").key(Qt::Key_Tab).settle(); // now known: on to the price
    EXPECT_EQ(d.current("priceGrid"), std::pair(0, int(S::kPrice)));
}

TEST_F(PriceScreens, MarkedRowsHideShowGreyAndComeBack) {
    storePrices({{u"0101001", "10"}, {u"0101002", "20"}, {u"0101003", "0"}});
    Driver& d = open(S::make());
    d.clickCell("priceGrid", 0, S::kPrice).settle().answerNext({Answer::Cancel}).click("删除").settle();
    EXPECT_EQ(d.rowCount("priceGrid"), 3); // Cancel takes the mark off
    // Confirming only marks the row: it leaves the grid here, yet shows again under 删除记录 below.
    d.clickCell("priceGrid", 0, S::kPrice).settle().answerNext({Answer::Ok}).click("删除").settle();
    EXPECT_EQ(d.messageTexts().last(), "确定吗！");
    ASSERT_EQ(d.rowCount("priceGrid"), 2);
    EXPECT_EQ(d.cell("priceGrid", 0, S::kCode), "0101002");
    d.choose("displayMode", QStringLiteral("删除记录")).settle();
    ASSERT_EQ(d.rowCount("priceGrid"), 1);
    EXPECT_EQ(d.cellData("priceGrid", 0, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(100, 100, 100));
    // Ended while only the marked row shows: the unshown zero price stays, the marked row goes.
    d.click("结束").settle();
    const Table t = stored(u"ysdj");
    QStringList codes;
    for (int r = 0; r < t.rowCount(); ++r) codes << t.text(r, 0);
    // 0101003 survives with its zero price, whereas the unpriced rows of the first test were on
    // view at the end and went.
    EXPECT_EQ(codes, (QStringList{"0101002", "0101003"}));
}

TEST_F(PriceScreens, DifferencesOfTheMonthOrTheMissingFileMessage) {
    storePrices({{u"0101001", "10"}});
    // The file name has the month without a leading zero, though the clerk types 03.
    test::writeFile(
        app, u"yeku", "2005ye3.dbf",
        {{{"材料编号", "0101001"}, {"BYSRSL", "10"}, {"BYSRJE", "105"}, {"BNSRSL", "30"}, {"BNSRJE", "294"}}});
    Driver& d = open(new prices::PriceDifferenceScreen);
    d.focus("yearBox").type("2005").leave().type("03").leave().settle();
    // One line for the material and one for the total.
    ASSERT_EQ(d.rowCount("queryGrid"), 2);
    EXPECT_EQ(d.focusedName(), "queryGrid");
    EXPECT_EQ(d.cell("queryGrid", 0, 1), "圆钢");
    // Amount received less quantity at the budget price: 105 - 10 × 10 = 5.00 for the month.
    EXPECT_EQ(d.cell("queryGrid", 0, 6), "5.00");
    // The year's figures by the same rule: 294 - 30 × 10 = -6.00, so a price below budget gives a
    // negative difference.
    EXPECT_EQ(d.cell("queryGrid", 0, 9), "-6.00");
    EXPECT_EQ(d.cell("queryGrid", 1, 0), "总  计");
    EXPECT_EQ(d.cell("queryGrid", 1, 4), ""); // zero shows blank
    EXPECT_EQ(stored(u"clyscj").rowCount(), 2);
    // Enter and Tab in the last column go one row down.
    for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Tab}) {
        d.clickCell("queryGrid", 0, 9).key(k).settle();
        EXPECT_EQ(d.current("queryGrid").first, 1) << k;
    }

    // 04 is a real month without a file and 13 is no month at all; both get the same message, an
    // emptied grid and the cursor back in the year.
    for (const char* month : {"04", "13"}) {
        d.focus("monthBox").type(QString::fromUtf8(month)).leave().settle();
        EXPECT_EQ(d.messageTexts().last(),
                  QStringLiteral("2005年%1月材料汇总台帐不存在！！！").arg(QString::fromUtf8(month)));
        EXPECT_EQ(d.rowCount("queryGrid"), 0);
        EXPECT_EQ(d.focusedName(), "yearBox");
    }
    EXPECT_EQ(shell::session().vyf, "3") << "the month read here is not made the working month";
    EXPECT_EQ(shell::session().vnf, "2005");
    d.click("结束").settle();
    EXPECT_EQ(stored(u"clyscj").rowCount(), 0); // scratch: left empty
}

} // namespace
