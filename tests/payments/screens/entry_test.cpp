// Payment entry driven as a clerk would: the period, the date picker, the supplier check,
// the method words, the amount, marking and the purge at "结束".

#include "payments/screens/paymententry.h"

#include "fixture.h"
#include "shell/session.h"
#include "support/screentest.h"
#include "ui/entrygrid.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>

using namespace tess;
using namespace paytest;
using payments::PaymentEntryScreen;
using test::Driver;

namespace {

class PaymentEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSession(fx.dir, QStringLiteral("2025"), QStringLiteral("3"));
        // Another period's payment, and a row of another period left without amount.
        fx.rows(u"hysfkku", {{"001", "500.00", "2025", "2"}, {"002", "0", "2024", "3"}});
    }
    void TearDown() override {
        driver.reset();
        if (screen) screen->closeScreen();
        test::processEvents();
    }
    PaymentEntryScreen* open(const char* month = "03") {
        screen = PaymentEntryScreen::make(fx.dir);
        screen->open();
        driver = std::make_unique<Driver>(screen);
        dr().focus("yearBox").type("2025").leave();
        dr().focus("monthBox").type(QString::fromUtf8(month)).leave();
        return screen;
    }
    Driver& dr() { return *driver; }
    Table& pays() { return screen->payments(); }
    int col() { return dr().current("paymentGrid").second; }
    // Types into the current cell and moves on with Tab.
    void typeHere(const char* text) { dr().type(QString::fromUtf8(text)).key(Qt::Key_Tab).settle(); }
    QStringList stored(std::initializer_list<const char*> fields) { return listed(fx.open(u"hysfkku"), fields); }

    PayFolder fx;
    QPointer<PaymentEntryScreen> screen;
    std::unique_ptr<Driver> driver;
};

TEST_F(PaymentEntryTest, AnEmptyPeriodStartsWithOneRowAndEndLeavesNoneBehind) {
    open("03");
    EXPECT_EQ(dr().rowCount("paymentGrid"), 1) << "the other periods' rows are not shown";
    const int r = screen->grid()->currentRow();
    EXPECT_EQ(pays().text(r, u"nf"), "2025");
    EXPECT_EQ(pays().text(r, u"yf"), "3") << "month typed 03";
    dr().click("结束");
    EXPECT_FALSE(screen);
    // Only the paid row of another period is left: empty rows of every period go.
    EXPECT_EQ(stored({"hysbh", "fkje", "nf", "yf"}), QStringList{"hysbh=001 fkje=500.00 nf=2025 yf=2"});
}

// The period is changed in place: the boxes stay open, the grid shows the new period's rows,
// and "结束" says what it kept.
TEST_F(PaymentEntryTest, AnotherPeriodIsChosenInPlaceAndEndSaysWhatItKept) {
    open("03");
    ASSERT_TRUE(dr().find("monthBox")->isEnabled());
    dr().focus("monthBox").type("2").leave();
    ASSERT_EQ(dr().rowCount("paymentGrid"), 1);
    EXPECT_EQ(pays().text(screen->grid()->currentRow(), u"hysbh"), "001") << "February's payment";
    EXPECT_EQ(pays().trimmed(screen->grid()->currentRow(), u"fkje"), "500.00");
    dr().click("结束");
    EXPECT_FALSE(screen);
    EXPECT_EQ(dr().messages().statuses, QStringList{"2025年2月支付货款：保存了 1 行，删除了 2 行"})
        << "March's empty row and 2024/3's row without amount went";
}

TEST_F(PaymentEntryTest, EscWhileChoosingThePeriodClosesWithoutThePurge) {
    screen = PaymentEntryScreen::make(fx.dir);
    screen->open();
    driver = std::make_unique<Driver>(screen);
    dr().focus("yearBox").type("1999").leave();
    dr().focus("monthBox");
    EXPECT_EQ(dr().focusedName(), "yearBox") << "a year before 2000 keeps the cursor out of the month box";
    EXPECT_FALSE(screen->grid()->isEnabled());
    dr().key(Qt::Key_Escape);
    EXPECT_FALSE(screen);
    EXPECT_EQ(fx.open(u"hysfkku").rowCount(), 2) << "the row without amount stays until a \"结束\"";
}

// The date cell's month calendar by keyboard: F4 drops it on the cell's date, the arrows move
// the day, Enter puts it in the cell; Esc closes it and the date stays.
TEST_F(PaymentEntryTest, TheDateCellsCalendarOpensWithF4AndChoosesWithEnter) {
    open();
    auto* picker = dr().find<QDateEdit>("datePicker");
    ASSERT_TRUE(picker);
    picker->setDate(QDate(2025, 3, 18));
    picker->setFocus();
    dr().key(Qt::Key_F4);
    auto* cal = dr().find<QCalendarWidget>("dropCalendar");
    ASSERT_TRUE(cal && cal->isVisible());
    EXPECT_EQ(cal->selectedDate(), QDate(2025, 3, 18));
    dr().key(Qt::Key_Escape);
    EXPECT_FALSE(dr().has("dropCalendar"));
    EXPECT_EQ(picker->date(), QDate(2025, 3, 18));
    EXPECT_EQ(dr().focused(), picker);

    dr().key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(dr().has("dropCalendar"));
    dr().key(Qt::Key_Right).key(Qt::Key_Return);
    EXPECT_FALSE(dr().has("dropCalendar"));
    EXPECT_EQ(picker->date(), QDate(2025, 3, 19));
    dr().key(Qt::Key_Tab);
    EXPECT_EQ(pays().date(screen->grid()->currentRow(), u"rq"), QDate(2025, 3, 19));
}

TEST_F(PaymentEntryTest, TheRowIsCheckedCellByCellAsTheCursorMovesOn) {
    open();
    EXPECT_NE(dr().find<QDateEdit>("datePicker"), nullptr) << "the date cell is a picker while current";
    dr().find<QDateEdit>("datePicker")->setDate(QDate(2025, 3, 18));
    dr().key(Qt::Key_Tab).settle();
    EXPECT_EQ(col(), PaymentEntryScreen::cSupplier);
    EXPECT_EQ(pays().date(screen->grid()->currentRow(), u"rq"), QDate(2025, 3, 18))
        << "written as the cursor left the date";

    typeHere("099");
    EXPECT_EQ(dr().messageTexts(), QStringList{"099编码不存在！"});
    EXPECT_EQ(col(), PaymentEntryScreen::cSupplier);
    typeHere("002");
    EXPECT_EQ(col(), PaymentEntryScreen::cMethod) << "a known supplier skips the name columns";
    EXPECT_EQ(dr().cell("paymentGrid", 0, PaymentEntryScreen::cName), "红星水泥");

    const struct {
        const char* typed;
        const char* stored; // nullptr: refused
    } methods[] = {{"9", nullptr}, {"现", nullptr}, {"5", "银行承兑汇票"}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.typed);
        dr().messages().entries.clear();
        screen->grid()->setCurrent(screen->grid()->currentRow(), PaymentEntryScreen::cMethod);
        dr().settle();
        typeHere(m.typed);
        if (m.stored) {
            EXPECT_TRUE(dr().messageTexts().isEmpty());
            EXPECT_EQ(col(), PaymentEntryScreen::cAmount);
            EXPECT_EQ(dr().cell("paymentGrid", 0, PaymentEntryScreen::cMethod), QString::fromUtf8(m.stored));
        } else {
            EXPECT_EQ(dr().messageTexts(), QStringList{"付款方式值错误!"});
            EXPECT_EQ(col(), PaymentEntryScreen::cMethod);
        }
    }
    // The ideographic full stop is the point; more than ten digits are refused as typed.
    dr().type(QStringLiteral("123。45")).key(Qt::Key_Return).settle();
    EXPECT_EQ(dr().rowCount("paymentGrid"), 2) << "Enter on the last row adds one";
    EXPECT_EQ(stored({"rq", "hysbh", "hysjm", "fkfs", "fkje", "nf", "yf"}).value(2),
              "rq=2025-03-18 hysbh=002 hysjm=HX fkfs=银行承兑汇票 fkje=123.45 nf=2025 yf=3")
        << "saved as the cursor moves on";
    const int added = screen->grid()->currentRow();
    EXPECT_EQ(pays().text(added, u"yf"), "3");

    dr().messages().entries.clear();
    const int first = screen->grid()->shownRows().front();
    screen->grid()->setCurrent(first, PaymentEntryScreen::cAmount);
    dr().settle().type(QStringLiteral("12345678901"));
    ASSERT_FALSE(dr().messageTexts().isEmpty());
    EXPECT_TRUE(dr().messageTexts()[0].contains(QStringLiteral("整数最多 10 位")));
    dr().key(Qt::Key_Tab).settle();
    EXPECT_EQ(pays().number(first, u"fkje"), dec("1234567890"));

    // A pasted amount past the mask is not kept either.
    dr().messages().entries.clear();
    screen->grid()->setCurrent(first, PaymentEntryScreen::cAmount);
    dr().settle().find<QLineEdit>("cellEditor")->setText(QStringLiteral("-5"));
    dr().key(Qt::Key_Tab).settle();
    ASSERT_EQ(dr().messageTexts().size(), 1);
    EXPECT_TRUE(dr().messageTexts()[0].contains(QStringLiteral("付款金额")));
    EXPECT_EQ(pays().number(first, u"fkje"), dec("0"));
    EXPECT_EQ(col(), PaymentEntryScreen::cAmount);
}

TEST_F(PaymentEntryTest, MarkedRowsGoAtEndUnlessRestored) {
    fx.rows(u"hysfkku",
            {{"001", "100.00", "2025", "3"}, {"002", "200.00", "2025", "3"}, {"012", "300.00", "2025", "3"}});
    open();
    ASSERT_EQ(dr().rowCount("paymentGrid"), 3);
    const auto grey = [&](int viewRow) {
        return dr().cellData("paymentGrid", viewRow, 1, Qt::BackgroundRole).value<QBrush>().color() ==
               QColor(100, 100, 100);
    };
    // Cancelled: nothing marked, nothing grey.
    dr().clickCell("paymentGrid", 0, 1);
    dr().answerNext({Answer::Cancel}).click("删除");
    EXPECT_EQ(dr().messageTexts(), QStringList{"确定吗！"});
    EXPECT_EQ(dr().messages().entries.back().kind, BoxKind::ConfirmDelete);
    EXPECT_FALSE(grey(0));
    EXPECT_EQ(dr().rowCount("paymentGrid"), 3);

    // Two rows marked; one of them restored.
    dr().clickCell("paymentGrid", 0, 1).answerNext({Answer::Ok}).click("删除");
    dr().clickCell("paymentGrid", 0, 1).answerNext({Answer::Ok}).click("删除");
    EXPECT_EQ(dr().rowCount("paymentGrid"), 1) << "the kept rows are shown";
    dr().choose("displayMode", QStringLiteral("删除记录"));
    ASSERT_EQ(dr().rowCount("paymentGrid"), 2);
    EXPECT_TRUE(grey(0) && grey(1));
    dr().clickCell("paymentGrid", 1, 1).click("恢复");
    dr().click("结束");
    EXPECT_EQ(stored({"hysbh", "nf", "yf"}),
              QStringList({"hysbh=001 nf=2025 yf=2", "hysbh=002 nf=2025 yf=3", "hysbh=012 nf=2025 yf=3"}));
}

TEST_F(PaymentEntryTest, SupplierPickedFromTheListAndRowsInsertedForThePeriod) {
    fx.rows(u"hysfkku", {{"001", "100.00", "2025", "3"}});
    open();
    // A double-click on the supplier cell lists every supplier; the choice goes into this row.
    dr().doubleClickCell("paymentGrid", 0, PaymentEntryScreen::cSupplier);
    ASSERT_TRUE(dr().has("paymentSupplierPick"));
    dr().doubleClickCell("pickGrid", 2, 0);
    EXPECT_FALSE(dr().has("paymentSupplierPick"));
    EXPECT_EQ(dr().cell("paymentGrid", 0, PaymentEntryScreen::cSupplier).trimmed(), "012");
    EXPECT_EQ(dr().cell("paymentGrid", 0, PaymentEntryScreen::cName), "宏达钢材");
    EXPECT_EQ(dr().current("paymentGrid"), std::make_pair(0, int(PaymentEntryScreen::cSupplier)));

    dr().click("插入");
    EXPECT_EQ(dr().rowCount("paymentGrid"), 2);
    EXPECT_EQ(dr().current("paymentGrid").first, 1) << "the cursor on the new row";
    const int added = screen->grid()->currentRow();
    EXPECT_EQ(pays().text(added, u"nf") + "/" + pays().text(added, u"yf"), "2025/3");
    EXPECT_EQ(stored({"hysbh", "nf", "yf"}).value(2), "hysbh=012 nf=2025 yf=3") << "the pick is saved";
}

} // namespace
