// SPDX-License-Identifier: GPL-3.0-or-later
// The settlement screen, the payable and payment queries and the arrears analysis, driven
// through their boxes and filter modes.

#include "ops/screens/operationscreen.h"
#include "payments/screens/paymentscreens.h"
#include "queries/readback.h"
#include "queries/screens/exportrun.h"

#include "fixture.h"
#include "shell/session.h"
#include "support/screentest.h"
#include "support/seams.h"
#include "ui/tablegrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>

using namespace tess;
using namespace paytest;
using test::Driver;

namespace {

// Gives each test its own payment folder, a session set to March 2025 and a workbook opener that
// only takes notes. The tests write their rows into fx before opening a query screen.
class PaymentScreensTest : public test::ScreenTest {
protected:
    void SetUp() override {
        test::useSession(fx.dir, QStringLiteral("2025"), QStringLiteral("3"));
        // An exported workbook is not opened; its path is kept in opened so that a test can read
        // the sheet back. The capture of this ties the replacement to the running test object.
        test::replaceForTest(queries::setWorkbookOpener, [this](const QString& path) {
            opened << path;
            return false;
        });
    }
    template <class S>
    S* open() {
        auto* s = new S(fx.dir);
        show(s);
        return s;
    }
    // The first column of every row the grid shows.
    QStringList shown(int column = 1) {
        QStringList out;
        // Columns count from 0: the payable query has the supplier number in column 1, the arrears
        // grid in column 0.
        for (int r = 0; r < dr().rowCount("queryGrid"); ++r) out << dr().cell("queryGrid", r, column).trimmed();
        return out;
    }
    // The mode has to be chosen first, because only the current mode's input is visible. Leaving
    // the box is what applies the filter.
    void filter(const char* mode, const char* box, const char* text) {
        dr().choose("filterMode", QString::fromUtf8(mode));
        dr().focus(QString::fromUtf8(box)).type(QString::fromUtf8(text)).leave();
    }

    PayFolder fx;
    QStringList opened;
};

TEST_F(PaymentScreensTest, SettlementRunsOnLeavingTheMonthAndStaysOpen) {
    fx.slips(QStringLiteral("2025WZ3.dbf"),
             {{"A1", "收", "001", "0101001", "10", "2", "20.00"}, {"A1", "支", "001", "0101001", "10", "1", "10.00"}});
    show(ops::OperationScreen::make(*ops::find(QStringLiteral("payments.settlement"))));
    EXPECT_EQ(dr().find<QLineEdit>("yearBox")->text(), "2025");
    dr().focus("yearBox").type("2025").leave();
    dr().focus("monthBox").type("03").leave();
    EXPECT_EQ(dr().messageTexts(), QStringList{" 统计处理完毕 "});
    // Of the two slips only the receipt (收) becomes a row; the issue (支) is left out.
    EXPECT_EQ(fx.open(u"hfjs").rowCount(), 1);
    // The session keeps the month as it was typed, with its zero.
    EXPECT_EQ(shell::session().vyf, "03");

    // The folder has a slip file for March only, so April fails, and the cursor goes back to the
    // year.
    dr().focus("monthBox").type("04").leave();
    EXPECT_EQ(dr().messageTexts().last(), "2025年04月 物资库不存在！ ");
    EXPECT_EQ(dr().focusedName(), "yearBox");
    // An empty year keeps the cursor out of the month box; Esc closes.
    dr().focus("yearBox").type("").leave();
    EXPECT_EQ(dr().focusedName(), "yearBox");
    dr().key(Qt::Key_Escape);
    EXPECT_FALSE(screen);
}

TEST_F(PaymentScreensTest, SettlementOpensOnTheSavedPeriod) {
    // SetUp has put the session at 2025/3, so finding 2024/11 in the boxes shows that the saved
    // period wins.
    test::savedPeriodForTest(QStringLiteral("2024"), QStringLiteral("11"));
    show(ops::OperationScreen::make(*ops::find(QStringLiteral("payments.settlement"))));
    EXPECT_EQ(dr().find<QLineEdit>("yearBox")->text() + "/" + dr().find<QLineEdit>("monthBox")->text(), "2024/11");
}

TEST_F(PaymentScreensTest, EscLeavesTheSavedYearAndMonthAsTheyWere) {
    // In the main window, where closing the screen hands the focus on to what remains.
    QMdiArea area;
    area.resize(800, 600);
    ui::Screen::setHost(&area);
    for (const char* box : {"yearBox", "monthBox"}) {
        SCOPED_TRACE(box);
        // Set again for each box, so that a value spoilt in the first round cannot affect the
        // second.
        shell::session().vnf = QStringLiteral("2025");
        shell::session().vyf = QStringLiteral("3");
        screen = ops::OperationScreen::make(*ops::find(QStringLiteral("payments.settlement")));
        screen->open();
        // Drives the whole area, not the screen, because the screen is gone after Esc while the
        // area remains.
        driver = std::make_unique<Driver>(&area);
        // Closing takes the focus from the box, and leaving a box normally takes over its text.
        // Here "19" must not reach the session that way.
        dr().focus(QString::fromUtf8(box)).type("19").key(Qt::Key_Escape);
        test::processEvents();
        EXPECT_FALSE(screen);
        EXPECT_EQ(shell::session().vnf + "/" + shell::session().vyf, "2025/3") << "the typed text was abandoned";
        // The driver points at area, so it is dropped before area is destroyed at the end of the
        // test.
        driver.reset();
    }
    // area is a local object; without this, later screens would be given a host that no longer
    // exists.
    ui::Screen::setHost(nullptr);
}

TEST_F(PaymentScreensTest, PayableQueryFiltersReplaceEachOther) {
    fx.fill(u"hfjs", {{"2025-03-01", "001", "购入", "A1", "101", "10", "1", "10.00", "DF", "yg", "2025", "3"},
                      {"2025-03-02", "012", "购入", "A2", "1010001", "10", "1", "10.00", "HD", "SN", "2025", "3"},
                      {"2025-04-02", "120", "购入", "A3", "0101001", "10", "1", "10.00", "DFH", "ygs", "2025", "4"}});
    open<payments::PayableQueryScreen>();
    EXPECT_EQ(shown(), QStringList({"001", "012", "120"}));
    EXPECT_EQ(dr().find<QLabel>("filterPrompt")->text(), "供应商简码");
    EXPECT_EQ(dr().find<QComboBox>("filterMode")->count(), 5);

    filter("供应商简码", "supplierJmBox", "df");
    // Case is ignored and the start of a code is enough: "df" finds both DF and DFH.
    EXPECT_EQ(shown(), QStringList({"001", "120"}));
    EXPECT_EQ(dr().focusedName(), "filterMode");
    filter("供应商编号", "supplierBox", "");
    EXPECT_EQ(shown(), QStringList({"001", "120"})) << "an empty number keeps the restriction";
    filter("材料编号", "materialBox", "101");
    // 012 was hidden by the previous filter and is back, so the new one replaces it instead of
    // narrowing it. The match is from the start: 101 and 1010001 fit, while 0101001 only contains
    // 101 and drops out.
    EXPECT_EQ(shown(), QStringList({"001", "012"}));
    EXPECT_EQ(dr().focusedName(), "queryGrid");
    EXPECT_FALSE(dr().find("supplierBox")->isVisible()) << "only the current mode's input shows";
    filter("材料简码", "materialJmBox", "");
    // Unlike the empty supplier number above, an empty material short code lifts the restriction.
    EXPECT_EQ(shown().size(), 3);

    dr().choose("filterMode", QStringLiteral("供货时间"));
    EXPECT_EQ(dr().find<QLabel>("filterPrompt")->text(), "年份");
    EXPECT_TRUE(dr().find("filterMonthLabel")->isVisible());
    dr().focus("filterYearBox").type("2025").leave();
    EXPECT_EQ(dr().focusedName(), "filterMonthBox");
    // No focus call is needed, as leaving the year has already moved the cursor here. "04" finds
    // the row stored with month 4.
    dr().type("04").leave();
    EXPECT_EQ(shown(), QStringList{"120"});
}

TEST_F(PaymentScreensTest, PaymentQueryByTimeAndShortCode) {
    // Each unwanted row shares half of the period 2000/3, one the year and the other the month, so
    // both halves have to be compared.
    fx.rows(u"hysfkku", {{"001", "100.00", "2000", "3", "DF"},
                         {"002", "50.00", "2000", "11", "HX"},
                         {"001", "70.00", "2001", "3", "DF"}});
    open<payments::PaymentQueryScreen>();
    EXPECT_EQ(dr().find<QLabel>("filterPrompt")->text(), "供应商简码");
    dr().choose("filterMode", QStringLiteral("付款时间"));
    dr().focus("filterYearBox").type("2000").leave();
    dr().type("03").leave();
    EXPECT_EQ(shown(4), QStringList{"100.00"});
    filter("简  码", "supplierJmBox", "");
    EXPECT_TRUE(shown().isEmpty()) << "an empty short code keeps no row";
}

TEST_F(PaymentScreensTest, ArrearsPerSupplierUpToTheMonth) {
    fx.rows(u"hfjs", {{"001", "1000.00", "2025", "3", "DF"},
                      {"012", "80.00", "2025", "2", "HD"},
                      {"001", "5.00", "2025", "4", "DF"}});
    fx.rows(u"hysfkku",
            {{"001", "600.00", "2025", "3"}, {"002", "200.00", "2025", "1"}, {"012", "80.00", "2025", "3"}});
    open<payments::ArrearsScreen>();
    EXPECT_EQ(dr().find<QLabel>("filterPrompt")->text(), "简  码");
    dr().focus("yearBox").type("2025").leave();
    dr().focus("monthBox").type("3").leave();
    // Suppliers with goods to pay for come first; 002, known only by its payment, follows them.
    EXPECT_EQ(shown(0), QStringList({"001", "012", "002"}));
    EXPECT_EQ(shown(2), QStringList({"1000.00", "80.00", "0.00"}));
    EXPECT_EQ(shown(3), QStringList({"600.00", "80.00", "200.00"}));
    // Payable less paid, both up to March: 001 has 1000 - 600 = 400, its 5.00 of April left out;
    // 012 has 80 - 80 = 0; 002 paid 200 against nothing, which gives -200.
    EXPECT_EQ(shown(4), QStringList({"400.00", "0.00", "-200.00"}));
    EXPECT_EQ(dr().cell("queryGrid", 2, 1), "红星水泥");

    // The sheet: the same figures, the arrears whole and an empty cell when nothing is owed.
    dr().click("exportButton");
    ASSERT_EQ(opened.size(), 1) << dr().messageTexts().join('|').toStdString();
    const QJsonArray book = test::readWorkbook(opened[0], {1, 2, 3, 4});
    EXPECT_EQ(test::sheetRow(book, 0, 1)[4].toObject()["v"].toString(), "欠付款金额");
    // Row 1 of the sheet is the heading, so the suppliers start at row 2, in the order of the
    // grid.
    const QJsonArray first = test::sheetRow(book, 0, 2), paidUp = test::sheetRow(book, 0, 3),
                     ahead = test::sheetRow(book, 0, 4);
    EXPECT_EQ(first[2].toObject()["v"].toDouble(), 1000.0);
    EXPECT_EQ(first[4].toObject()["v"].toDouble(), 400.0);
    // An empty last cell may be missing from the row or read back as null; either counts as empty.
    EXPECT_TRUE(paidUp.size() < 5 || paidUp[4].isNull());
    EXPECT_EQ(ahead[4].toObject()["v"].toDouble(), -200.0);

    filter("供应商简码", "supplierJmBox", "h");
    EXPECT_EQ(shown(0), QStringList{"012"}) << "a supplier known only by its payments has no short code";
    EXPECT_EQ(dr().find<QLabel>("filterPrompt")->text(), "简    码");

    // A month past December counts the whole year; an earlier month in the same opening
    // leaves nothing over.
    dr().focus("monthBox").type("13").leave();
    // Leaving the month computes afresh and drops the short-code filter, so 001 is first again,
    // with 1000.00 of March plus 5.00 of April.
    EXPECT_EQ(shown(2).value(0), "1005.00");

    dr().focus("monthBox").type("1").leave();
    // Up to January there is only the 200.00 paid to 002; rows from the wider runs before must not
    // linger.
    EXPECT_EQ(shown(0), QStringList{"002"});
    dr().click("结束");
    // After "结束" neither table keeps rows of this run.
    EXPECT_EQ(fx.open(u"hkhz").rowCount(), 0);
    EXPECT_EQ(fx.open(u"hkfkhz").rowCount(), 0);
}

} // namespace
