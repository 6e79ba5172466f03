// SPDX-License-Identifier: GPL-3.0-or-later
// The slip screens driven as a clerk would, over a small application folder.

#include "fixture.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "shell/unfinished.h"
#include "master/screens/picklists.h"
#include "master/screens/quickadd.h"
#include "slips/screens/slipscreen.h"
#include "support/driver.h"
#include "support/printers.h"
#include "ui/entrygrid.h"
#include "ui/messageboxes.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QBrush>
#include <QDialog>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace slipstest;
using tess::Answer;
using tess::Period;
using tess::slips::SlipScreen;
using tess::test::Driver;
namespace f = tess::slips::f;

namespace {

class SlipScreenTest : public ::testing::Test {
protected:
    // The session is set and saved before the screen is constructed, so that the screen finds this
    // folder and March 2005 whatever an earlier test left in the shared session.
    void open(SlipScreen::Mode mode = SlipScreen::Mode::Ordinary) {
        tess::shell::session().appDir = fx.dir;
        tess::shell::session().vnf = QStringLiteral("2005");
        tess::shell::session().vyf = QStringLiteral("3");
        tess::shell::session().saveVars();
        screen = new SlipScreen(mode, fx.dir);
        screen->resize(1100, 600);
        driver = std::make_unique<Driver>(screen.data());
        screen->open();
        d().settle();
    }
    // The driver goes first because it refers to the screen. The screen may already have closed
    // itself, hence the QPointer check, and fx is destroyed after this body, so the folder
    // outlives the screen.
    ~SlipScreenTest() override {
        driver.reset();
        if (screen && !screen->isClosing()) screen->closeScreen();
        // Windows a test left open over the screen.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w)) {
                w->hide();
                // Deletion is deferred to the event loop, which the processEvents() call below
                // gives a chance to run before the next test.
                w->deleteLater();
            }
        tess::test::processEvents();
    }

    Driver& d() { return *driver; }
    void loadMonth(const char* year = "2005", const char* month = "3") {
        d().focus("yearBox").type(QString::fromUtf8(year)).leave();
        d().type(QString::fromUtf8(month)).leave();
    }
    // Opens a slip and goes through the header into its lines.
    void openSlip(const QString& no, const QString& receiver = QStringLiteral("张三")) {
        d().focus("slipNumberBox").type(no).leave();
        d().focus("receiverBox");
        if (!receiver.isNull()) d().type(receiver);
        d().leave(); // to the issuer box
        d().leave(); // into the lines
    }
    std::pair<int, int> cur() { return d().current("slipGrid"); }
    int col(const char* heading) { return screen->column(QString::fromUtf8(heading)); }
    QString total() { return d().find<QLabel>("totalLabel")->text(); }
    QString hint() { return d().find<QLabel>("hintLine")->text(); }
    // Goes to a cell of the open slip by a click and types into it, then presses Enter.
    void typeAt(int row, const char* heading, const QString& text) {
        d().clickCell("slipGrid", row, col(heading)).type(text).key(Qt::Key_Return);
    }
    tess::Table& wzku() { return screen->lines(); }
    // The hint line says what the cell the cursor stands in says.
    void expectHintOfTheCursorCell() {
        const std::map<int, QString> hints{{col("摘   要"), "在摘要处按 ESC键结束料单输入！！！"},
                                           {col("材料编号"), "双击或输入Q、q得到材料编号帮助"},
                                           {col("队伍"), "请输入队伍编号，双击得到队伍编号帮助"}};
        ASSERT_TRUE(hints.count(cur().second)) << cur().second;
        EXPECT_EQ(hint(), hints.at(cur().second));
    }

    // Declared before the screen and the driver, so it is destroyed after them and the files stay
    // in place until both are gone.
    SlipFolder fx;
    QPointer<SlipScreen> screen;
    std::unique_ptr<Driver> driver;
};

// Compares the raw bytes rather than the rows, so even a rewrite with equal contents but another
// header would show.
TEST_F(SlipScreenTest, EscInTheYearBoxClosesAndLeavesTheMonthFileAsItWas) {
    fx.march();
    const QByteArray before = fx.bytes(QStringLiteral("2005WZ3.dbf"));
    open();
    d().focus("yearBox").key(Qt::Key_Escape);
    EXPECT_TRUE(!screen || screen->isClosing());
    EXPECT_EQ(fx.bytes(QStringLiteral("2005WZ3.dbf")), before);
}

TEST_F(SlipScreenTest, LoadingAMonthShowsItsHeadingAndOpensTheHeader) {
    fx.march();
    open();
    EXPECT_EQ(hint(), "按ESC键退出！！！");
    EXPECT_FALSE(d().find("endButton")->isEnabled());
    d().focus("yearBox").type("2005").leave();
    d().type("03").leave();
    EXPECT_EQ(d().find<QLabel>("headingLabel")->text(), "输入修改 2005 年03 月料单");
    EXPECT_TRUE(d().find("yearBox")->isEnabled()) << "between slips the month can be changed";
    EXPECT_TRUE(d().find("endButton")->isEnabled());
    EXPECT_EQ(d().focusedName(), "slipNumberBox");
    EXPECT_EQ(wzku().rowCount(), 3);
    EXPECT_EQ(screen->state(), SlipScreen::State::NoSlip);
}

// Another month is chosen in place between slips: the month loaded is written as "结束" writes
// it (and said), the other loads; within a slip the month stays.
TEST_F(SlipScreenTest, AnotherMonthIsChosenInPlaceBetweenSlips) {
    fx.march();
    open();
    loadMonth("2005", "3");
    d().focus("monthBox").type("03").leave();
    EXPECT_EQ(screen->state(), SlipScreen::State::NoSlip) << "the same month changes nothing";
    EXPECT_TRUE(d().messages().statuses.isEmpty());
    d().focus("monthBox").type("4").leave();
    EXPECT_EQ(d().find<QLabel>("headingLabel")->text(), "输入修改 2005 年4 月料单");
    EXPECT_EQ(d().messages().statuses, QStringList{"2005年3月料单：保存了 3 行"});
    EXPECT_EQ(fx.read({2005, 3}).rowCount(), 3);
    EXPECT_EQ(wzku().rowCount(), 0);
    EXPECT_EQ(screen->state(), SlipScreen::State::NoSlip);
    openSlip(QStringLiteral("N9"));
    EXPECT_FALSE(d().find("monthBox")->isEnabled()) << "within a slip the month stays";
}

// A month without a file is not an error: it loads as empty, and ending writes a file with no
// rows, which read() must be able to open.
TEST_F(SlipScreenTest, MonthWithoutAFileEndsInAnEmptyFile) {
    open();
    loadMonth("2005", "4");
    EXPECT_EQ(d().rowCount("slipGrid"), 0);
    d().click("endButton");
    EXPECT_TRUE(!screen || screen->isClosing());
    EXPECT_EQ(fx.read({2005, 4}).rowCount(), 0);
}

TEST_F(SlipScreenTest, ExistingSlipFillsTheHeaderFromItsFirstLineAndShowsItsTotal) {
    fx.march();
    open();
    loadMonth();
    d().focus("slipNumberBox").type("A1").leave();
    EXPECT_EQ(d().focusedName(), "slipDateBox");
    EXPECT_EQ(d().find<QLineEdit>("slipDateBox")->text(), "2005年03月07日");
    EXPECT_EQ(d().find<QLineEdit>("receiverBox")->text(), "张三");
    EXPECT_EQ(d().find<QLineEdit>("issuerBox")->text(), "李四");
    EXPECT_EQ(d().find<QLineEdit>("supplierBox")->text(), "012");
    EXPECT_EQ(d().rowCount("slipGrid"), 2);
    // 20 + 150: the adjustment line counts towards the slip's total.
    EXPECT_EQ(total(), "170.00");
    // The screen cannot be ended while a slip is open; the button comes back when the slip is
    // left.
    EXPECT_FALSE(d().find("endButton")->isEnabled());
    EXPECT_EQ(screen->slipDate(), QDate(2005, 3, 7));
}

// The widest price, quantity and amount the fields hold, and a quantity of 99999999.000, show
// whole in their cells.
TEST_F(SlipScreenTest, TheWidestFiguresShowWholeInTheirCells) {
    fx.month({2005, 3}, {{"A1", "2005-03-07", "0101001", "999999999.9999", 3, "收", "9999999999.999", "99999999999.99",
                          "张三", "李四", "012"},
                         {"A1", "2005-03-07", "0202001", "-99999999.9999", 3, "收", "99999999.000", "-9999999999.99",
                          "张三", "李四", "012"}});
    open();
    loadMonth();
    d().focus("slipNumberBox").type("A1").leave();
    ASSERT_EQ(d().rowCount("slipGrid"), 2);
    auto* grid = d().find<QAbstractItemView>("slipGrid");
    for (const char* heading : {"单价", "数量", "金额"})
        for (int row = 0; row < 2; ++row)
            EXPECT_TRUE(tess::test::shownWhole(grid, row, col(heading))) << heading << " " << row;
}

TEST_F(SlipScreenTest, NewSlipIsOneIssueLineAndVanishesWhenLeftEmpty) {
    fx.march();
    open();
    loadMonth();
    d().focus("slipNumberBox").type("N9").leave();
    ASSERT_EQ(d().rowCount("slipGrid"), 1);
    EXPECT_EQ(d().cell("slipGrid", 0, col("收/支")), "支");
    EXPECT_EQ(total(), "");
    d().focus("receiverBox").type("张三").leave();
    d().leave();
    d().key(Qt::Key_Escape); // out of the slip as it is
    d().click("endButton");
    const Table m = fx.read({2005, 3});
    EXPECT_EQ(m.rowCount(), 3);
    for (int r = 0; r < m.rowCount(); ++r) EXPECT_NE(m.trimmed(r, f::slip), "N9");
}

TEST_F(SlipScreenTest, TypingALineComputesItsAmountAndEnterAppendsACarriedLine) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("N9"));
    ASSERT_EQ(screen->state(), SlipScreen::State::Lines);
    EXPECT_EQ(cur(), std::pair(0, col("摘   要")));
    EXPECT_EQ(hint(), "在摘要处按 ESC键结束料单输入！！！");
    d().type("进料").key(Qt::Key_Return);
    EXPECT_EQ(hint(), "双击或输入Q、q得到材料编号帮助");
    d().type("0101001").key(Qt::Key_Return);
    EXPECT_EQ(cur(), std::pair(0, col("单价"))); // name, spec and unit are passed
    EXPECT_EQ(d().cell("slipGrid", 0, col("材料名称")), "圆钢");
    d().type("12。5").key(Qt::Key_Return);
    EXPECT_EQ(wzku().number(3, f::price), dec("12.5"));
    EXPECT_EQ(wzku().trimmed(3, f::shortCode), "YG");
    EXPECT_EQ(hint(), "请输入队伍编号，双击得到队伍编号帮助");
    d().type("3").key(Qt::Key_Return);
    EXPECT_EQ(hint(), "输入 1 或空格  为收   2为支         第三施工队");
    d().type("1").key(Qt::Key_Return);
    EXPECT_EQ(d().cell("slipGrid", 0, col("收/支")), "收");
    d().type("3").key(Qt::Key_Return);
    EXPECT_EQ(d().cell("slipGrid", 0, col("金额")), "37.50");
    EXPECT_EQ(total(), "37.50");
    // The new line carries summary, price, direction and header; code, team, quantity start empty.
    ASSERT_EQ(d().rowCount("slipGrid"), 2);
    EXPECT_EQ(cur(), std::pair(1, col("摘   要")));
    const int r = 4;
    EXPECT_EQ(wzku().text(r, f::summary), "进料");
    EXPECT_EQ(wzku().number(r, f::price), dec("12.5"));
    EXPECT_EQ(wzku().trimmed(r, f::direction), "收");
    EXPECT_EQ(wzku().trimmed(r, f::slip), "N9");
    EXPECT_EQ(wzku().trimmed(r, f::receiver), "张三");
    EXPECT_EQ(wzku().date(r, f::date), QDate(2005, 3, 1)) << "a new slip of a past month starts on its first day";
    EXPECT_EQ(wzku().trimmed(r, f::code), "");
    EXPECT_TRUE(wzku().number(r, f::team).isZero());
    EXPECT_TRUE(wzku().number(r, f::quantity).isZero());

    d().key(Qt::Key_Escape); // the slip is done
    EXPECT_EQ(d().focusedName(), "slipNumberBox");
    EXPECT_TRUE(d().find("endButton")->isEnabled());
    d().click("endButton");
    EXPECT_TRUE(!screen || screen->isClosing()) << d().messageTexts().join("|").toStdString();
    const Table m = fx.read({2005, 3});
    ASSERT_EQ(m.rowCount(), 4); // the carried line without a code is gone
    EXPECT_EQ(m.trimmed(3, f::slip), "N9");
    EXPECT_EQ(m.number(3, f::amount), dec("37.50"));
    EXPECT_EQ(m.trimmed(3, f::direction), "收");
    EXPECT_EQ(m.number(3, f::team), tess::Decimal::fromInt(3));
    EXPECT_EQ(m.trimmed(3, f::supplier), "");
}

// An issue beyond the posted opening and the month's receipts is said once as its line is left,
// never refused; a quantity within the stock says nothing.
TEST_F(SlipScreenTest, AnIssueBeyondTheStockIsSaidOnceAndKept) {
    fx.march();
    fx.balance({2005, 2}, {{.code = "0101001", .closeQty = "1"}});
    open();
    loadMonth();
    openSlip(QStringLiteral("N9"));
    d().type("领料").key(Qt::Key_Return);
    d().type("0101001").key(Qt::Key_Return);
    d().type("10").key(Qt::Key_Return);
    d().type("3").key(Qt::Key_Return);
    d().type("2").key(Qt::Key_Return);
    d().type("5").key(Qt::Key_Return);
    d().settle();
    ASSERT_EQ(d().messageTexts().size(), 1) << d().messageTexts().join("|").toStdString();
    const QString said = d().messageTexts().first();
    EXPECT_TRUE(said.startsWith("材料 0101001 圆钢 库存不足：")) << said.toStdString();
    EXPECT_TRUE(said.contains("料单 N9 支出后结存 -")) << said.toStdString();
    EXPECT_EQ(wzku().number(4 - 1, f::quantity), dec("5")) << "the figure is kept";
    EXPECT_EQ(cur(), std::pair(1, col("摘   要")));

    // Back into the quantity and out again unchanged: said already.
    typeAt(0, "数量", "5");
    d().settle();
    EXPECT_EQ(d().messageTexts().size(), 1) << d().messageTexts().join("|").toStdString();
    // Within the stock: nothing.
    typeAt(0, "数量", "1");
    d().settle();
    EXPECT_EQ(d().messageTexts().size(), 1) << d().messageTexts().join("|").toStdString();
}

// Each wrong entry must give its own message and put the cursor back where the correction belongs.
// The test goes through the cells in order, correcting each before moving on.
TEST_F(SlipScreenTest, BadCellsSayWhyAndSendTheCursorBack) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("N9"));
    // No code.
    d().key(Qt::Key_Return).key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts(), QStringList{"材料编号必需填写"});
    EXPECT_EQ(cur(), std::pair(0, col("材料编号")));
    // A code the code table lacks; No keeps the cursor on the code.
    d().answerNext({Answer::No});
    d().type("9999999").key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts().last(), "科目代号9999999科目库中不存在，增加吗？");
    EXPECT_EQ(d().messages().entries.back().kind, tess::BoxKind::YesNoDefaultNo);
    EXPECT_EQ(cur(), std::pair(0, col("材料编号")));
    d().type("0101001").key(Qt::Key_Return);
    EXPECT_EQ(cur(), std::pair(0, col("单价")));
    // Team 0 stops the cursor on entering the direction.
    d().type("2").key(Qt::Key_Return).type("0").key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts().last(), "队伍编号必须填写,且不能为0!");
    EXPECT_EQ(cur(), std::pair(0, col("队伍")));
    // Team 45 is not looked up: accepted, and no team name in the hint.
    d().type("45").key(Qt::Key_Return);
    EXPECT_EQ(cur(), std::pair(0, col("收/支")));
    // Where a known team's name would stand, the hint has nothing after the blanks.
    EXPECT_EQ(hint(), "输入 1 或空格  为收   2为支         ");
    // A direction other than 1, 2, 收, 支 or blank.
    d().type("3").key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts().last(), "收支值错误!");
    EXPECT_EQ(cur(), std::pair(0, col("收/支")));
    d().type("2").key(Qt::Key_Return);
    EXPECT_EQ(cur(), std::pair(0, col("数量")));
    EXPECT_EQ(wzku().trimmed(3, f::direction), "支");
    // One message for each refusal: missing code, unknown code, team 0 and wrong direction. Team
    // 45 and the accepted corrections added none.
    EXPECT_EQ(d().messageTexts().size(), 4);
}

TEST_F(SlipScreenTest, AnAmountThatDoesNotFitIsRefusedNotCut) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("N9"));
    d().key(Qt::Key_Return).type("0101001").key(Qt::Key_Return);
    d().type("999999999").key(Qt::Key_Return).type("3").key(Qt::Key_Return).type("1").key(Qt::Key_Return);
    // 999999999 × 9999999 is close to 10 to the 16th, far above the 99999999999.99 an amount can
    // hold.
    d().type("9999999").key(Qt::Key_Return);
    ASSERT_FALSE(d().messageTexts().isEmpty());
    EXPECT_TRUE(d().messageTexts().last().contains("金额")) << d().messageTexts().last().toStdString();
    EXPECT_EQ(cur(), std::pair(0, col("数量")));
    // The stored amount stays 0 instead of taking a shortened figure that would look valid.
    EXPECT_TRUE(wzku().number(3, f::amount).isZero());
}

// Covers the checks on leaving a header box. A supplier number of two digits is held back without
// a message, while a full three-digit number is looked up and, if missing, offered for adding.
TEST_F(SlipScreenTest, SupplierOfOneOrTwoDigitsOrMissingKeepsTheCursorInTheHeader) {
    fx.march();
    open();
    loadMonth();
    d().focus("slipNumberBox").type("N9").leave();
    d().focus("supplierBox").type("12").leave();
    EXPECT_EQ(d().focusedName(), "supplierBox");
    EXPECT_TRUE(d().messageTexts().isEmpty());
    d().answerNext({Answer::No});
    d().type("099").leave();
    EXPECT_EQ(d().messageTexts(), QStringList{"供应商编号：099供应商库中不存在，增加吗？"});
    EXPECT_EQ(d().focusedName(), "supplierBox");
    d().type("012").leave();
    EXPECT_EQ(d().focusedName(), "receiverBox");
    // Once the number is found, the hint line shows the supplier's name.
    EXPECT_EQ(hint(), "东方建材");
    // An empty receiver keeps the cursor out of the issuer box.
    d().type("").leave();
    EXPECT_EQ(d().focusedName(), "receiverBox");
    EXPECT_EQ(screen->state(), SlipScreen::State::Header);
}

TEST_F(SlipScreenTest, DeleteAsksThenHidesAndRestoreBringsTheLineBack) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("A1"));
    ASSERT_EQ(d().rowCount("slipGrid"), 2);
    d().clickCell("slipGrid", 0, col("摘   要"));
    d().answerNext({Answer::Cancel}).click("deleteButton");
    EXPECT_EQ(d().messageTexts(), QStringList{"确定要删除吗吗？"});
    EXPECT_EQ(d().messages().entries.back().kind, tess::BoxKind::ConfirmDelete);
    EXPECT_FALSE(wzku().isDeleted(0));
    d().clickCell("slipGrid", 0, col("摘   要"));
    d().answerNext({Answer::Ok}).click("deleteButton");
    EXPECT_TRUE(wzku().isDeleted(0));
    EXPECT_EQ(d().rowCount("slipGrid"), 1);
    d().choose("displayMode", "删除记录");
    ASSERT_EQ(d().rowCount("slipGrid"), 1);
    EXPECT_EQ(d().cellData("slipGrid", 0, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(100, 100, 100));
    d().click("restoreButton");
    EXPECT_FALSE(wzku().isDeleted(0));
    EXPECT_EQ(d().rowCount("slipGrid"), 2);
    // Marked again and still marked at the end: gone.
    d().clickCell("slipGrid", 0, col("摘   要"));
    d().answerNext({Answer::Ok}).click("deleteButton");
    d().clickCell("slipGrid", 0, col("摘   要")).key(Qt::Key_Escape);
    d().click("endButton");
    const Table m = fx.read({2005, 3});
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_TRUE(m.number(0, f::quantity).isZero()); // the adjustment line stays
    EXPECT_EQ(m.trimmed(1, f::slip), "B2");
}

TEST_F(SlipScreenTest, InsertAddsAnIssueLineAtTheEndOfTheSlip) {
    fx.march();
    open();
    loadMonth();
    // The null receiver leaves the slip's own receiver alone, so the header is passed without a
    // change.
    openSlip(QStringLiteral("B2"), QString());
    d().click("insertButton");
    ASSERT_EQ(d().rowCount("slipGrid"), 2);
    EXPECT_EQ(d().cell("slipGrid", 1, col("收/支")), "支");
    // The inserted line is added at the end of the month table and belongs to the slip through its
    // number. Here B2 is also the last slip, so it lands in row 3.
    EXPECT_EQ(wzku().trimmed(3, f::slip), "B2");
    EXPECT_EQ(wzku().text(3, f::summary), "领用");
    // The cursor stays in the first line; inserting does not move it to the new one.
    EXPECT_EQ(cur().first, 0);
}

// An adjustment line has quantity 0 and an amount of its own. Recomputing it as price times
// quantity would turn 150 into 0, so walking over it, and ending the month afterwards, must leave
// the amount as it was.
TEST_F(SlipScreenTest, AdjustmentLinesSurviveTheOrdinaryScreenUnlessAQuantityIsTyped) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("A1"));
    // Walk through every cell of the adjustment line, as a clerk checking the slip would.
    d().clickCell("slipGrid", 1, col("摘   要"));
    // Five steps: summary to code, price, team, direction and then quantity. The name,
    // specification and unit are skipped.
    for (int i = 0; i < 5; ++i) d().key(Qt::Key_Return);
    EXPECT_EQ(cur(), std::pair(1, col("数量")));
    EXPECT_EQ(hint(), "调整差价行：数量为0，金额按原值保留，不按单价×数量重算");
    // Leaving the quantity is the moment an ordinary line is recomputed, so this is the key press
    // that could lose the 150.
    d().key(Qt::Key_Return);
    EXPECT_EQ(wzku().number(1, f::amount), dec("150"));
    EXPECT_EQ(total(), "170.00");
    // The computed amount column is never a stop: the cursor goes to the line's summary.
    d().clickCell("slipGrid", 0, col("金额"));
    EXPECT_EQ(cur(), std::pair(0, col("摘   要")));
    // The header change reaches the lines the cursor passed.
    d().clickCell("slipGrid", 0, col("摘   要")).key(Qt::Key_Escape);
    d().click("endButton");
    const Table m = fx.read({2005, 3});
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.number(1, f::amount), dec("150"));
    EXPECT_TRUE(m.number(1, f::quantity).isZero());
}

TEST_F(SlipScreenTest, QuantityTypedIntoAnAdjustmentLineMakesItOrdinary) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("A1"));
    auto background = [&](int row) {
        return d().cellData("slipGrid", row, col("金额"), Qt::BackgroundRole).value<QBrush>().color();
    };
    const QColor ordinary = background(0);
    EXPECT_NE(background(1), ordinary) << "an adjustment line is told apart by its colour";
    d().clickCell("slipGrid", 1, col("单价")).type("4").key(Qt::Key_Return);
    EXPECT_EQ(wzku().number(1, f::amount), dec("150")); // price alone changes nothing
    typeAt(1, "数量", QStringLiteral("2"));
    EXPECT_EQ(wzku().number(1, f::amount), dec("8"));
    EXPECT_EQ(background(1), ordinary);
}

TEST_F(SlipScreenTest, SlipDateStaysFromOneNewSlipToTheNext) {
    fx.march();
    open();
    loadMonth();
    d().focus("slipNumberBox").type("A1").leave(); // takes 2005-03-07
    d().focus("slipNumberBox").type("N8").leave();
    EXPECT_EQ(screen->slipDate(), QDate(2005, 3, 7));
    d().click("calendarButton");
    auto* cal = d().find<QCalendarWidget>("calendar");
    ASSERT_NE(cal, nullptr);
    emit cal->clicked(QDate(2005, 3, 20));
    d().settle();
    EXPECT_EQ(d().find<QLineEdit>("slipDateBox")->text(), "2005年03月20日");
    EXPECT_EQ(d().focusedName(), "supplierBox");
    d().focus("slipNumberBox").type("N9").leave();
    EXPECT_EQ(screen->slipDate(), QDate(2005, 3, 20));
}

// Slip numbers are unique within a month only. Opening A1 in April must show April's single line,
// and ending April must leave the three rows of March alone.
TEST_F(SlipScreenTest, SameSlipNumberInAnotherMonthIsAnotherSlip) {
    fx.march();
    fx.month({2005, 4}, {{"A1", "2005-04-02", "0303001", "3", 7, "支", "1", "3", "赵六"}});
    open();
    loadMonth("2005", "4");
    openSlip(QStringLiteral("A1"), QString());
    ASSERT_EQ(d().rowCount("slipGrid"), 1);
    EXPECT_EQ(d().find<QLineEdit>("receiverBox")->text(), "赵六");
    d().clickCell("slipGrid", 0, col("摘   要")).key(Qt::Key_Escape);
    d().click("endButton");
    EXPECT_EQ(fx.read({2005, 3}).rowCount(), 3);
    EXPECT_EQ(fx.read({2005, 4}).rowCount(), 1);
}

// In this mode the amount is typed and nothing is computed from price and quantity. The test
// changes an existing receipt, then enters a new slip whose line keeps quantity 0.
TEST_F(SlipScreenTest, AdjustmentScreenTypesTheAmountAndKeepsQuantities) {
    fx.march();
    open(SlipScreen::Mode::Adjustment);
    EXPECT_EQ(col("数量"), -1);
    loadMonth();
    openSlip(QStringLiteral("A1"));
    // An ordinary line: its amount changes here, its quantity and price do not.
    d().clickCell("slipGrid", 0, col("金额")).type("25").key(Qt::Key_Return);
    // The amount becomes 25 although 10 × 2 is 20: this screen does not hold the line to its price
    // and quantity.
    EXPECT_EQ(wzku().number(0, f::amount), dec("25"));
    EXPECT_EQ(wzku().number(0, f::quantity), dec("2"));
    EXPECT_EQ(wzku().number(0, f::price), dec("10"));
    // 25 + 150, with the adjustment line unchanged.
    EXPECT_EQ(total(), "175.00");
    d().clickCell("slipGrid", 0, col("摘   要")).key(Qt::Key_Escape);
    // A new adjustment slip: an issue adjustment of 99.50, then a line left at 0.
    openSlip(QStringLiteral("T1"));
    d().key(Qt::Key_Return).type("0202001").key(Qt::Key_Return);
    // The first Enter passes the price without typing one; then come team 3 and direction 2 for an
    // issue. With no quantity column, the next stop is the amount.
    d().key(Qt::Key_Return).type("3").key(Qt::Key_Return).type("2").key(Qt::Key_Return);
    EXPECT_EQ(cur(), std::pair(0, col("金额")));
    d().type("99。5").key(Qt::Key_Return);
    EXPECT_EQ(cur(), std::pair(1, col("摘   要")));
    EXPECT_EQ(total(), "99.50");
    d().key(Qt::Key_Escape);
    d().click("endButton");
    const Table m = fx.read({2005, 3});
    // The three March lines and T1's one line; the empty line added after 99.50 is not written.
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.number(0, f::amount), dec("25"));
    EXPECT_EQ(m.trimmed(3, f::slip), "T1");
    EXPECT_EQ(m.trimmed(3, f::direction), "支");
    EXPECT_EQ(m.number(3, f::amount), dec("99.50"));
    EXPECT_TRUE(m.number(3, f::quantity).isZero());
}

} // namespace

namespace {

TEST_F(SlipScreenTest, QInTheCodeCellOpensTheMaterialListAndThePickFillsTheLine) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("N9"));
    d().key(Qt::Key_Return).type("02").type("q", false);
    ASSERT_TRUE(d().has("slipMaterialPick"));
    EXPECT_EQ(d().find<tess::master::MaterialPickList>("slipMaterialPick")->handed(), "02");
    EXPECT_EQ(d().rowCount("pickGrid"), 1); // the codes beginning with 02
    d().doubleClickCell("pickGrid", 0, 0).settle();
    EXPECT_EQ(wzku().trimmed(3, f::code), "0202001");
    EXPECT_EQ(d().cell("slipGrid", 0, col("材料名称")), "水泥");
    expectHintOfTheCursorCell();
}

// A new slip is dated today; its calendar still opens on the month being entered, in Chinese.
// Each box says what it takes as the cursor arrives, never the box left before, and Esc is
// offered only where it leaves; the slip number box selects its text, so the next number
// typed replaces the last.
TEST_F(SlipScreenTest, TheHintFollowsTheCursorThroughTheHeaderAndTheLine) {
    fx.march();
    open();
    loadMonth();
    EXPECT_EQ(d().focusedName(), "slipNumberBox");
    EXPECT_EQ(hint(), "输入料单编号：已有的编号打开该料单，新编号开一张新料单");
    d().type("N9").leave();
    const struct {
        const char* box;
        const char* hint;
    } boxes[] = {{"slipDateBox", "料单日期：按“..”选择日期"},
                 {"supplierBox", "双击输入供应商编号处 供应商帮助"},
                 {"receiverBox", "输入收料人（必须填写）"},
                 {"slipNumberBox", "输入料单编号：已有的编号打开该料单，新编号开一张新料单"}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box);
        d().focus(QString::fromUtf8(b.box)).settle();
        EXPECT_EQ(hint(), QString::fromUtf8(b.hint));
    }
    auto* slip = d().find<QLineEdit>("slipNumberBox");
    EXPECT_EQ(slip->selectedText(), "N9") << "the number is selected on entry";
    d().type("N8", false).leave();
    EXPECT_EQ(slip->text(), "N8") << "the next number replaces the last";

    openSlip(QStringLiteral("N8"));
    d().type("进料").key(Qt::Key_Return).type("0101001").key(Qt::Key_Return);
    EXPECT_EQ(hint(), "输入单价");
    d().type("2").key(Qt::Key_Return).type("3").key(Qt::Key_Return).type("1").key(Qt::Key_Return);
    EXPECT_EQ(hint(), "输入数量，回车到下一行的摘要");
}

// A new slip is dated inside the month loaded; a day chosen outside it is asked about, and No
// keeps the date and lets the clerk choose again.
TEST_F(SlipScreenTest, TheSlipDateStaysInsideTheMonthUnlessTheClerkSaysOtherwise) {
    fx.march();
    open();
    d().modalMessages(); // the focus goes where a real message box leaves it
    loadMonth();
    EXPECT_EQ(screen->slipDate(), QDate(2005, 3, 1)) << "today is not in 2005/3: the month's first day";
    EXPECT_EQ(d().find<QLineEdit>("slipDateBox")->text(), "2005年03月01日");
    d().focus("slipNumberBox").type("N9").leave();
    auto* cal = d().find<QCalendarWidget>("calendar");
    ASSERT_NE(cal, nullptr);
    for (const Answer a : {Answer::No, Answer::Yes}) {
        d().messages().entries.clear();
        d().click("calendarButton").settle();
        d().answerNext({a});
        emit cal->clicked(QDate(2005, 4, 2));
        d().settle();
        ASSERT_EQ(d().messageTexts().size(), 1);
        EXPECT_EQ(d().messageTexts()[0], "料单日期 2005年04月02日 不在 2005年3月内，确定用这个日期吗？");
        EXPECT_EQ(d().messages().entries.back().kind, tess::BoxKind::YesNoDefaultNo);
        if (a == Answer::No) {
            EXPECT_EQ(screen->slipDate(), QDate(2005, 3, 1));
            EXPECT_TRUE(cal->isVisible()) << "the calendar is offered again";
            cal->hide();
        } else {
            EXPECT_EQ(screen->slipDate(), QDate(2005, 4, 2));
            EXPECT_EQ(d().focusedName(), "supplierBox");
            EXPECT_EQ(hint(), "双击输入供应商编号处 供应商帮助") << "the hint of the box the cursor is in";
        }
    }
    // A day inside the month is taken without a question.
    d().messages().entries.clear();
    d().click("calendarButton").settle();
    emit cal->clicked(QDate(2005, 3, 9));
    d().settle();
    EXPECT_TRUE(d().messageTexts().isEmpty());
    EXPECT_EQ(screen->slipDate(), QDate(2005, 3, 9));
}

// A new slip is dated today; its calendar still opens on the month being entered, in Chinese.
TEST_F(SlipScreenTest, TheCalendarOpensOnTheMonthBeingEntered) {
    fx.march();
    open();
    loadMonth();
    d().focus("slipNumberBox").type("N9").leave();
    d().click("calendarButton").settle();
    auto* cal = d().find<QCalendarWidget>("calendar");
    ASSERT_TRUE(cal);
    EXPECT_TRUE(cal->isVisible());
    // The slip's date is today, so a calendar that simply followed it would open on the wrong page
    // for a clerk entering March 2005.
    EXPECT_EQ(std::pair(cal->yearShown(), cal->monthShown()), std::pair(2005, 3));
    EXPECT_EQ(cal->locale().language(), QLocale::Chinese);
}

// The slip calendar by keyboard: the arrows move the day, Enter dates the slip with it (and
// the cursor goes on to the supplier, as a click does), Esc closes it back onto its button.
TEST_F(SlipScreenTest, TheCalendarChoosesWithEnterAndClosesWithEsc) {
    fx.march();
    open();
    loadMonth();
    d().focus("slipNumberBox").type("N9").leave();
    d().click("calendarButton").settle();
    auto* cal = d().find<QCalendarWidget>("calendar");
    ASSERT_TRUE(cal && cal->isVisible());
    cal->setSelectedDate(QDate(2005, 3, 10));
    ASSERT_TRUE(cal->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == cal);
    d().key(Qt::Key_Escape);
    EXPECT_FALSE(cal->isVisible());
    EXPECT_EQ(d().focusedName(), "calendarButton");
    EXPECT_EQ(d().find<QLineEdit>("slipDateBox")->text().isEmpty(), false);
    const QString before = d().find<QLineEdit>("slipDateBox")->text();

    d().click("calendarButton").settle();
    ASSERT_TRUE(cal->isVisible());
    cal->setSelectedDate(QDate(2005, 3, 10));
    d().key(Qt::Key_Right).key(Qt::Key_Down); // 3-11, 3-18
    d().key(Qt::Key_Return);
    EXPECT_FALSE(cal->isVisible());
    EXPECT_NE(d().find<QLineEdit>("slipDateBox")->text(), before);
    EXPECT_TRUE(d().find<QLineEdit>("slipDateBox")->text().contains("18"))
        << d().find<QLineEdit>("slipDateBox")->text().toStdString();
    EXPECT_EQ(d().focusedName(), "supplierBox");
}

// Answering yes leads to the form for adding a material with the rejected code already in it, so
// it need not be typed twice.
TEST_F(SlipScreenTest, YesToAMissingCodeOpensTheQuickAddForThatCode) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("N9"));
    d().answerNext({Answer::Yes});
    d().key(Qt::Key_Return).type("0404001").key(Qt::Key_Return).settle();
    ASSERT_TRUE(d().has("materialQuickAdd"));
    EXPECT_EQ(d().find<tess::master::MaterialQuickAdd>("materialQuickAdd")->code(), "0404001");
}

} // namespace

namespace {

TEST_F(SlipScreenTest, FiguresTakeNoMoreDecimalsThanTheirFieldsHold) {
    fx.march();
    open(SlipScreen::Mode::Adjustment);
    loadMonth();
    openSlip(QStringLiteral("N9"));
    d().key(Qt::Key_Return).type("0101001").key(Qt::Key_Return);
    d().type("1.234567").key(Qt::Key_Return); // price: four decimals
    EXPECT_EQ(wzku().number(3, f::price), dec("1.2345"));
    d().type("3").key(Qt::Key_Return).type("1").key(Qt::Key_Return);
    d().type("123456789012.345").key(Qt::Key_Return); // amount: ten digits, two decimals
    EXPECT_EQ(wzku().number(3, f::amount), dec("1234567890.34"));
    EXPECT_TRUE(d().messageTexts().isEmpty());
}

TEST_F(SlipScreenTest, DoubleClicksOpenTheTeamAndSupplierLists) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("N9"));
    d().key(Qt::Key_Return).type("0101001").key(Qt::Key_Return).type("2").key(Qt::Key_Return);
    d().doubleClickCell("slipGrid", 0, col("队伍"));
    ASSERT_TRUE(d().has("teamPick"));
    d().doubleClickCell("pickGrid", 1, 0).settle();
    EXPECT_EQ(wzku().number(3, f::team), tess::Decimal::fromInt(7));
    expectHintOfTheCursorCell();
    d().clickCell("slipGrid", 0, col("摘   要")).key(Qt::Key_Escape);

    // The supplier list hands its pick back; the box takes it.
    d().focus("slipNumberBox").type("N8").leave();
    auto* supplier = d().find<QLineEdit>("supplierBox");
    d().focus("supplierBox");
    QTest::mouseDClick(supplier, Qt::LeftButton);
    d().settle();
    ASSERT_TRUE(d().has("slipSupplierPick"));
    d().doubleClickCell("pickGrid", 0, 0).settle();
    EXPECT_EQ(d().focusedName(), "supplierBox");
    EXPECT_EQ(supplier->text(), "012");
    // Back in the slip number box, the supplier's hint is gone.
    d().focus("slipNumberBox").settle();
    EXPECT_EQ(hint(), "输入料单编号：已有的编号打开该料单，新编号开一张新料单");
}

} // namespace

namespace {

// Another holder has the working table open exclusively, so the screen cannot get it. This is
// found out during construction, which is why the test builds the screen itself instead of calling
// open().
TEST_F(SlipScreenTest, AWorkingTableInUseIsReportedAndTheScreenCloses) {
    QString e;
    auto held = tess::Table::open(tess::catalogue::pathOf(fx.dir, u"wzku"), tess::OpenMode::Exclusive, &e);
    ASSERT_TRUE(held) << e.toStdString();
    tess::RecordingMessages rec;
    // The recorder must be in place before the screen is constructed, since the message comes up
    // at once. It is taken out again below because it is a local object that ends with this test.
    tess::ui::setMessages(&rec);
    screen = new SlipScreen(SlipScreen::Mode::Ordinary, fx.dir);
    tess::test::processEvents();
    tess::ui::setMessages(nullptr);
    EXPECT_EQ(rec.entries.size(), 1u);
    EXPECT_TRUE(!screen || screen->isClosing());
}

} // namespace

namespace {

// The same path as for a missing material, but started from the header: the number that was looked
// up is handed to the form.
TEST_F(SlipScreenTest, YesToAMissingSupplierOpensTheSupplierQuickAdd) {
    fx.march();
    open();
    loadMonth();
    d().focus("slipNumberBox").type("N9").leave();
    d().answerNext({Answer::Yes});
    d().focus("supplierBox").type("099").leave();
    ASSERT_TRUE(d().has("supplierQuickAdd"));
    EXPECT_EQ(d().find<QLineEdit>("numberBox")->text(), "099");
}

} // namespace

// --- corrections: after a rule's message the cell's editor is open, holding the cursor.
// Messages behave like real modal boxes here: each takes the activation while it shows.

// What the adjustment screen typed before a crash comes back too, on either slip screen.
TEST_F(SlipScreenTest, AnAdjustmentTypedBeforeACrashComesBackOnTheOrdinaryScreen) {
    // A crash is imitated by deleting the screen without its close path. The lines must come back
    // from what was kept while typing, even though the next screen runs in the other mode.
    fx.march();
    open(SlipScreen::Mode::Adjustment);
    loadMonth();
    openSlip(QStringLiteral("A1"));
    d().clickCell("slipGrid", 0, col("金额")).type("25").key(Qt::Key_Return);
    d().clickCell("slipGrid", 0, col("摘   要")).key(Qt::Key_Escape);
    openSlip(QStringLiteral("T1"));
    d().key(Qt::Key_Return).type("0202001").key(Qt::Key_Return);
    d().key(Qt::Key_Return).type("3").key(Qt::Key_Return).type("2").key(Qt::Key_Return);
    d().type("99.5").key(Qt::Key_Return);
    ASSERT_EQ(total(), "99.50");
    // The driver must let go of the screen before the screen is deleted under it.
    driver.reset();
    delete screen.data();
    tess::test::processEvents();

    open();
    // Queued ahead because the question comes up while the month is loading.
    d().answerNext({Answer::Yes});
    loadMonth();
    ASSERT_EQ(d().messageTexts(), QStringList{tess::slips::kResumeQuestion});
    d().click("endButton");
    const Table m = fx.read({2005, 3});
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.number(0, f::amount), dec("25"));
    EXPECT_EQ(m.trimmed(3, f::slip), "T1");
    EXPECT_EQ(m.number(3, f::amount), dec("99.50"));
    // Ending on the ordinary screen must not recompute the recovered line: its quantity is 0, and
    // 99.50 is its own amount.
    EXPECT_TRUE(m.number(3, f::quantity).isZero());
}

// A crash, then the month file changes (a snapshot restored, a copy from elsewhere; here of the
// same size): the question says so with 否 preselected, 否 keeps the newer file, and only 是
// writes the lines taken back over it.
TEST_F(SlipScreenTest, AMonthFileChangedSinceTheCrashIsNotWrittenOverUnasked) {
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "是" : "否");
        fx.march();
        open();
        loadMonth();
        openSlip(QStringLiteral("N9"));
        d().type("进料").key(Qt::Key_Return).type("0101001").key(Qt::Key_Return).type("12.5").key(Qt::Key_Return);
        d().type("3").key(Qt::Key_Return).type("1").key(Qt::Key_Return).type("3").key(Qt::Key_Return);
        d().key(Qt::Key_Escape);
        driver.reset();
        delete screen.data();
        tess::test::processEvents();

        const QByteArray before = fx.bytes(QStringLiteral("2005WZ3.dbf"));
        fx.month({2005, 3}, {{"A1", "2005-03-07", "0101001", "10", 3, "收", "2", "90", "张三", "李四", "012"},
                             {"A1", "2005-03-07", "0202001", "0", 3, "收", "0", "150", "张三", "李四", "012", "调价"},
                             {"B2", "2005-03-08", "0202001", "5", 7, "支", "4", "20", "王五", "", "", "领用"}});
        ASSERT_EQ(fx.bytes(QStringLiteral("2005WZ3.dbf")).size(), before.size());
        ASSERT_NE(fx.bytes(QStringLiteral("2005WZ3.dbf")), before);

        open();
        d().answerNext({answer});
        loadMonth();
        ASSERT_EQ(d().messageTexts(), QStringList{tess::slips::kResumeChangedQuestion});
        EXPECT_EQ(d().messages().entries.front().kind, tess::BoxKind::YesNoDefaultNo);
        d().click("endButton");
        const Table m = fx.read({2005, 3});
        if (answer == Answer::No) {
            ASSERT_EQ(m.rowCount(), 3);
            EXPECT_EQ(m.number(0, f::amount), dec("90"));
        } else {
            ASSERT_EQ(m.rowCount(), 4);
            EXPECT_EQ(m.number(0, f::amount), dec("20"));
            EXPECT_EQ(m.trimmed(3, f::slip), "N9");
        }
        // Finished either way: nothing is asked any more.
        open();
        loadMonth();
        EXPECT_TRUE(d().messageTexts().isEmpty()) << d().messageTexts().join("|").toStdString();
        d().click("endButton");
    }
}

class SlipCorrections : public SlipScreenTest {
protected:
    // Modal behaviour can be switched on only after open(), which creates the driver, and is set
    // before the month loads so that it covers every message raised from then on.
    void start(const QString& slip = QStringLiteral("N9")) {
        fx.march();
        open();
        d().modalMessages();
        loadMonth();
        openSlip(slip);
    }
    // The editor of (row, heading) is open and has the cursor.
    QLineEdit* openAt(int row, const char* heading) {
        EXPECT_EQ(cur(), std::pair(row, col(heading)));
        // Null when no editor is open, so this tells a cell that is merely current from one ready
        // for typing.
        QLineEdit* e = screen->grid()->openEditor();
        EXPECT_NE(e, nullptr) << heading;
        if (e) {
            // Having an editor is not enough: after a modal box closes, the focus must have
            // returned to it, or the clerk's next keys would go elsewhere.
            EXPECT_EQ(d().focused(), e) << heading;
        }
        return e;
    }
};

TEST_F(SlipCorrections, EveryRuleMessageLeavesTheCellOpenForTheCorrection) {
    start();
    // As in the earlier test of bad cells, but each step also needs the editor to be open, so the
    // correction can be typed without clicking first.
    d().key(Qt::Key_Return).key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts().last(), "材料编号必需填写");
    openAt(0, "材料编号");
    d().answerNext({Answer::No});
    d().type("9999999").key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts().last(), "科目代号9999999科目库中不存在，增加吗？");
    openAt(0, "材料编号");
    d().type("0101001").key(Qt::Key_Return);
    d().type("2").key(Qt::Key_Return).type("0").key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts().last(), "队伍编号必须填写,且不能为0!");
    openAt(0, "队伍");
    d().type("3").key(Qt::Key_Return);
    // The second 3 goes into the direction cell, where it is wrong; the one before it was a valid
    // team.
    d().type("3").key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts().last(), "收支值错误!");
    openAt(0, "收/支");
    d().type("2").key(Qt::Key_Return);
    // Each correction took: no message came twice, the line holds what was typed.
    EXPECT_EQ(cur(), std::pair(0, col("数量")));
    // Four refusals, four messages: a check that ran again when the focus returned would raise the
    // count.
    EXPECT_EQ(d().messageTexts().size(), 4);
    EXPECT_EQ(wzku().trimmed(3, f::code), "0101001");
    EXPECT_EQ(wzku().number(3, f::team), tess::Decimal::fromInt(3));
    EXPECT_EQ(wzku().trimmed(3, f::direction), "支");
}

TEST_F(SlipCorrections, AnOverflowingQuantityIsRefusedAsTypedAndEscStillEndsTheSlip) {
    start();
    d().key(Qt::Key_Return).type("0101001").key(Qt::Key_Return);
    d().type("999999999").key(Qt::Key_Return).type("3").key(Qt::Key_Return).type("1").key(Qt::Key_Return);
    d().type("9999999").key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts(), QStringList{"金额超出范围：单价 × 数量太大，请检查单价和数量"});
    QLineEdit* e = openAt(0, "数量");
    ASSERT_NE(e, nullptr);
    // The refused figure stays in the editor, where it can be corrected instead of typed again,
    // while the table keeps its old value.
    EXPECT_EQ(e->text(), "9999999");
    // No line holds a quantity its amount disagrees with.
    EXPECT_TRUE(wzku().number(3, f::quantity).isZero());
    EXPECT_TRUE(wzku().number(3, f::amount).isZero());
    // A price that makes the amount overflow is refused the same way.
    d().type("2").key(Qt::Key_Return);
    // 999999999 × 2 = 1999999998.00 fits, so the same line is now accepted.
    EXPECT_EQ(wzku().number(3, f::amount), dec("1999999998.00"));
    d().clickCell("slipGrid", 0, col("单价")).type("99999999999").key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts().size(), 2);
    // The table still holds the price accepted earlier; the refused one exists only in the editor.
    EXPECT_EQ(wzku().number(3, f::price), dec("999999999"));
    openAt(0, "单价");
    // Esc gives up the typed price; Esc in 摘要 ends the slip as ever.
    d().key(Qt::Key_Escape);
    d().clickCell("slipGrid", 0, col("摘   要")).key(Qt::Key_Escape);
    EXPECT_EQ(screen->state(), SlipScreen::State::NoSlip);
    EXPECT_TRUE(d().find("endButton")->isEnabled());
    EXPECT_EQ(d().messageTexts().size(), 2);
}

TEST_F(SlipCorrections, RefusedTextStaysInTheEditorWordedForAClerk) {
    start();
    // The last character is Korean and cannot be stored, so the whole text is refused and the
    // message names that character.
    d().type("进料한").key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts(), QStringList{"摘要中的“한”不能保存（字库里没有这个字），请换一种写法"});
    QLineEdit* e = openAt(0, "摘   要");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), "进料한");
    // Nothing is stored from refused text, not even the two characters that would have been valid.
    EXPECT_EQ(wzku().trimmed(3, f::summary), "");
    d().type("进料").key(Qt::Key_Return);
    EXPECT_EQ(wzku().trimmed(3, f::summary), "进料");
    EXPECT_EQ(cur(), std::pair(0, col("材料编号")));
}

TEST_F(SlipCorrections, TheSummaryHoldsFortyBytesAndCtrlVOpensAClosedCell) {
    start();
    const QString letters(40, QLatin1Char('a'));
    // The limit applies while typing: the 41st letter does not enter the editor.
    d().type(letters + "b");
    EXPECT_EQ(screen->grid()->openEditor()->text(), letters);
    d().type(QString(25, QChar(u'钢')));
    // A Chinese character takes two bytes, so of the 25 typed the first 20 fill the 40 bytes.
    EXPECT_EQ(screen->grid()->openEditor()->text(), QString(20, QChar(u'钢')));
    d().key(Qt::Key_Return);
    EXPECT_EQ(wzku().trimmed(3, f::summary), QString(20, QChar(u'钢')));
    // Esc closes the code cell's editor; Ctrl+V opens it again and pastes.
    d().key(Qt::Key_Escape);
    ASSERT_EQ(screen->grid()->openEditor(), nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("0101001"));
    d().key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_NE(screen->grid()->openEditor(), nullptr);
    // The paste goes through the same editor as typing, so Enter then looks up the code and fills
    // in the name.
    EXPECT_EQ(screen->grid()->openEditor()->text(), "0101001");
    d().key(Qt::Key_Return);
    EXPECT_EQ(d().cell("slipGrid", 0, col("材料名称")), "圆钢");
    EXPECT_TRUE(d().messageTexts().isEmpty());
}

TEST_F(SlipCorrections, AfterDeleteTheCursorIsOnTheRowWithItsEditorClosed) {
    start(QStringLiteral("A1"));
    ASSERT_EQ(d().rowCount("slipGrid"), 2);
    d().clickCell("slipGrid", 0, col("摘   要"));
    d().answerNext({Answer::Ok}).click("deleteButton");
    EXPECT_TRUE(wzku().isDeleted(0));
    // The marked line is hidden, so row 0 is now the line that followed it. With its editor
    // closed, stray keys in the middle of a deletion do not land in an open text.
    EXPECT_EQ(cur().first, 0);
    EXPECT_EQ(screen->grid()->openEditor(), nullptr);
    EXPECT_FALSE(screen->grid()->isEditing());
}

TEST_F(SlipScreenTest, AReopenedSlipTotalsOnlyItsKeptLines) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("A1"));
    // Taken from the table before anything is deleted: the adjustment line's 150.00, which is all
    // that should remain in the total.
    const QString kept = QString::fromStdString(wzku().number(1, f::amount).toString(2));
    d().clickCell("slipGrid", 0, col("摘   要"));
    d().answerNext({Answer::Ok}).click("deleteButton");
    ASSERT_TRUE(wzku().isDeleted(0));
    EXPECT_EQ(total(), kept);
    // Row 0 is now the adjustment line, the only one still shown; Esc in its summary ends the
    // slip.
    d().clickCell("slipGrid", 0, col("摘   要")).key(Qt::Key_Escape);
    ASSERT_EQ(screen->state(), SlipScreen::State::NoSlip);
    // Opened again, the marked line shows (grey) but is not counted.
    d().focus("slipNumberBox").type("A1").leave();
    // Opening a slip lists marked lines again, unlike the moment after deleting, when the marked
    // line is hidden.
    EXPECT_EQ(d().rowCount("slipGrid"), 2);
    EXPECT_EQ(total(), kept);
}

// A crash while lines are being typed: the next load of the month asks whether to take them
// back; 是 gives them back with their delete marks, 否 the month file as it was.
// After login the program says what entry a crash left unfinished and opens that screen on
// its period, where the lines are offered back; an operator without the right is not offered it.
TEST_F(SlipScreenTest, WorkACrashLeftIsOfferedAfterLoginOnItsScreenAndPeriod) {
    fx.march();
    open();
    loadMonth();
    openSlip(QStringLiteral("N9"));
    d().type("进料").key(Qt::Key_Return).type("0101001").key(Qt::Key_Return).type("12.5").key(Qt::Key_Return);
    d().type("3").key(Qt::Key_Return).type("1").key(Qt::Key_Return).type("3").key(Qt::Key_Return);
    driver.reset();
    delete screen.data();
    tess::test::processEvents();

    tess::shell::Session& g = tess::shell::session();
    g.vnf = QStringLiteral("2024");
    g.vyf = QStringLiteral("12");
    std::array<bool, 11> rights{};
    g.grant(rights); // no pad open: nothing is offered
    Driver offers(nullptr);
    tess::shell::offerUnfinishedWork(fx.dir, tess::ui::messages());
    EXPECT_TRUE(offers.messages().entries.empty());

    rights[1] = true; // the slip pad
    g.grant(rights);
    int refreshed = 0;
    tess::shell::setGateListener([&refreshed] { ++refreshed; });
    offers.answerNext({tess::Answer::Yes, tess::Answer::Yes});
    tess::shell::offerUnfinishedWork(fx.dir, tess::ui::messages());
    tess::test::processEvents();
    tess::shell::setGateListener({});
    EXPECT_GT(refreshed, 0) << "the menu shows the lock of the screen opened";
    ASSERT_GE(offers.messages().entries.size(), 2u) << offers.messages().texts().join("|").toStdString();
    EXPECT_EQ(offers.messages().entries[0].text, "上次有未正常结束的录入：\n输入(修改)料单：2005年3月\n现在打开吗？");
    EXPECT_EQ(offers.messages().entries[0].kind, tess::BoxKind::YesNo);
    EXPECT_EQ(offers.messages().entries[1].text, tess::slips::kResumeQuestion);
    SlipScreen* reopened = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* s = qobject_cast<SlipScreen*>(w); s && !s->isClosing()) reopened = s;
    ASSERT_TRUE(reopened);
    screen = reopened;
    EXPECT_EQ(reopened->state(), SlipScreen::State::NoSlip);
    ASSERT_EQ(reopened->lines().rowCount(), 5);
    EXPECT_EQ(reopened->lines().trimmed(3, f::slip), "N9");
    EXPECT_EQ(g.vyf, "3");
}

TEST_F(SlipScreenTest, LinesTypedBeforeACrashComeBackOnYesAndTheMonthFileOnNo) {
    fx.march();
    const QByteArray monthFile = fx.bytes(QStringLiteral("2005WZ3.dbf"));
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "是" : "否");
        open();
        loadMonth();
        EXPECT_FALSE(d().messageTexts().contains(tess::slips::kResumeQuestion));
        openSlip(QStringLiteral("N9"));
        d().type("进料").key(Qt::Key_Return).type("0101001").key(Qt::Key_Return).type("12.5").key(Qt::Key_Return);
        d().type("3").key(Qt::Key_Return).type("1").key(Qt::Key_Return).type("3").key(Qt::Key_Return);
        d().key(Qt::Key_Escape);
        openSlip(QStringLiteral("A1"));
        d().clickCell("slipGrid", 0, col("摘   要"));
        d().answerNext({Answer::Ok}).click("deleteButton");
        ASSERT_TRUE(wzku().isDeleted(0));
        ASSERT_EQ(wzku().rowCount(), 5);
        // The crash: the screen is gone without "结束" or its close path.
        driver.reset();
        delete screen.data();
        tess::test::processEvents();
        EXPECT_EQ(fx.bytes(QStringLiteral("2005WZ3.dbf")), monthFile);

        open();
        d().answerNext({answer});
        loadMonth();
        ASSERT_EQ(d().messageTexts(), QStringList{tess::slips::kResumeQuestion});
        EXPECT_EQ(d().messages().entries.front().kind, tess::BoxKind::YesNo);
        EXPECT_EQ(screen->state(), SlipScreen::State::NoSlip);
        if (answer == Answer::No) {
            ASSERT_EQ(wzku().rowCount(), 3);
            EXPECT_FALSE(wzku().isDeleted(0));
            d().click("endButton");
            EXPECT_EQ(fx.read({2005, 3}).rowCount(), 3);
            continue;
        }
        ASSERT_EQ(wzku().rowCount(), 5);
        EXPECT_TRUE(wzku().isDeleted(0));
        EXPECT_EQ(wzku().trimmed(3, f::slip), "N9");
        EXPECT_EQ(wzku().number(3, f::amount), dec("37.50"));
        EXPECT_EQ(wzku().number(3, f::team), tess::Decimal::fromInt(3));
        d().click("endButton");
        EXPECT_TRUE(!screen || screen->isClosing());
        const Table m = fx.read({2005, 3});
        ASSERT_EQ(m.rowCount(), 3); // A1's marked line and the empty carried line are gone
        EXPECT_EQ(m.trimmed(2, f::slip), "N9");
        EXPECT_EQ(m.number(2, f::amount), dec("37.50"));
    }
    // Finished: nothing is asked any more.
    open();
    loadMonth();
    EXPECT_TRUE(d().messageTexts().isEmpty()) << d().messageTexts().join("|").toStdString();
}
