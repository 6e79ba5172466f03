// SPDX-License-Identifier: GPL-3.0-or-later
// Payment entry driven as a clerk would: the period, the date picker, the supplier check,
// the method words, the amount, marking and the purge at "结束".

#include "payments/screens/paymententry.h"

#include "fixture.h"
#include "shell/session.h"
#include "support/screentest.h"
#include "ui/entrygrid.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>

using namespace tess;
using namespace paytest;
using payments::PaymentEntryScreen;
using test::Driver;

namespace {

// Drives the entry screen over a real folder. Each test opens the screen, types through the driver
// and then compares two views: pays() for the table the screen holds in memory, and stored() for
// what has reached the file.
class PaymentEntryTest : public ::testing::Test {
protected:
    // These two rows stand first in hysfkku, so the first row of the period under test is at index
    // 2 of the stored list.
    void SetUp() override {
        test::useSession(fx.dir, QStringLiteral("2025"), QStringLiteral("3"));
        // Another period's payment, and a row of another period left without amount.
        fx.rows(u"hysfkku", {{"001", "500.00", "2025", "2"}, {"002", "0", "2024", "3"}});
    }
    void TearDown() override {
        // The driver was built on the screen and goes first. The screen is closed only if the test
        // has not closed it already, and pending events run while the folder still exists.
        driver.reset();
        if (screen) screen->closeScreen();
        test::processEvents();
    }
    // Brings the screen to the point where the grid can be used: leaving the month box with a
    // valid year and month accepts the period.
    PaymentEntryScreen* open(const char* month = "03") {
        screen = PaymentEntryScreen::make(fx.dir);
        screen->open();
        driver = std::make_unique<Driver>(screen);
        dr().focus("yearBox").type("2025").leave();
        dr().focus("monthBox").type(QString::fromUtf8(month)).leave();
        return screen;
    }
    Driver& dr() { return *driver; }
    // Indexed by table row, as grid()->currentRow() returns it. The driver's cell calls count
    // shown rows instead, and the two differ because rows of other periods are hidden.
    Table& pays() { return screen->payments(); }
    int col() { return dr().current("paymentGrid").second; }
    // Types into the current cell and moves on with Tab.
    void typeHere(const char* text) { dr().type(QString::fromUtf8(text)).key(Qt::Key_Tab).settle(); }
    // Reads the table again from disk on each call, so it shows what has been saved while the
    // screen is still open.
    QStringList stored(std::initializer_list<const char*> fields) { return listed(fx.open(u"hysfkku"), fields); }

    PayFolder fx;
    // Becomes null when the screen is destroyed, which is how the tests see that it has closed.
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

// Leaving by Esc before a period is accepted must not touch the file, whereas 结束 purges rows of
// every period.
TEST_F(PaymentEntryTest, EscWhileChoosingThePeriodClosesWithoutThePurge) {
    screen = PaymentEntryScreen::make(fx.dir);
    screen->open();
    driver = std::make_unique<Driver>(screen);
    dr().focus("yearBox").type("1999").leave();
    // The move to the month box is tried and thrown back, so the focus is checked afterwards and
    // nothing is typed.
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
}

// An amount is judged as one entry when its cell is left: a refusal is said once and the row
// keeps what it had, so "结束" never purges a payment because of a typing slip. A sign leads,
// as the mask lets it.
TEST_F(PaymentEntryTest, ARefusedAmountKeepsThePaymentItHad) {
    fx.rows(u"hysfkku", {{"001", "200.00", "2025", "3"}, {"002", "-30.00", "2025", "3"}});
    const struct {
        const char* typed;
        bool paste;
        const char* kept; // the amount stored after Tab
        int messages;
    } cases[] = {
        {"12345678901", false, "200.00", 1}, {"12345678901", true, "200.00", 1}, {"1.2.3", true, "200.00", 1},
        {"123。45", false, "123.45", 0},     {"-50", true, "-50.00", 0},         {"-50", false, "-50.00", 0},
    };
    open();
    for (int r : screen->grid()->shownRows()) pays().setText(r, u"fkfs", QStringLiteral("现金"), nullptr);
    const int first = screen->grid()->shownRows().front();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.paste ? " pasted" : " typed"));
        pays().setNumber(first, u"fkje", dec("200"), nullptr);
        screen->grid()->rowChanged(first);
        dr().messages().entries.clear();
        screen->grid()->setCurrent(first, PaymentEntryScreen::cAmount);
        dr().settle();
        ASSERT_NE(screen->grid()->openEditor(), nullptr);
        if (c.paste) {
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.typed));
            screen->grid()->openEditor()->selectAll();
            dr().key(Qt::Key_V, Qt::ControlModifier);
        } else {
            dr().type(QString::fromUtf8(c.typed));
        }
        dr().key(Qt::Key_Tab).settle();
        EXPECT_EQ(dr().messageTexts().size(), c.messages) << dr().messageTexts().join(u'|').toStdString();
        if (c.messages) {
            EXPECT_TRUE(dr().messageTexts()[0].contains(QStringLiteral("付款金额")))
                << dr().messageTexts()[0].toStdString();
            if (!c.paste) {
                EXPECT_EQ(col(), PaymentEntryScreen::cAmount) << "the cursor stays for the correction";
                ASSERT_NE(screen->grid()->openEditor(), nullptr);
                screen->grid()->openEditor()->setText(QStringLiteral("200")); // corrected back
                dr().key(Qt::Key_Tab).settle();
            }
        }
        EXPECT_EQ(pays().number(first, u"fkje"), dec(c.kept));
    }
    // A stored negative amount passed by is left as it is, and "结束" keeps every payment.
    const int legacy = screen->grid()->shownRows().at(1);
    screen->grid()->setCurrent(legacy, PaymentEntryScreen::cAmount);
    dr().settle().key(Qt::Key_Tab).settle();
    EXPECT_EQ(pays().number(legacy, u"fkje"), dec("-30"));
    dr().click("结束");
    EXPECT_FALSE(screen);
    EXPECT_EQ(stored({"hysbh", "fkje", "nf", "yf"}),
              QStringList({"hysbh=001 fkje=500.00 nf=2025 yf=2", "hysbh=001 fkje=-50.00 nf=2025 yf=3",
                           "hysbh=002 fkje=-30.00 nf=2025 yf=3"}))
        << "the row of another period without amount goes, the paid ones stay";
}

// The date cell by keyboard: Up and Down move between rows; eight digits typed year first are
// read as such, month/day/year as the cell shows it; a date outside the period is asked about,
// and No gives the row its date back. A new row starts inside the period.
TEST_F(PaymentEntryTest, TheDateCellByKeyboard) {
    test::useSession(fx.dir, QStringLiteral("2026"), QStringLiteral("1"));
    fx.rows(u"hysfkku", {{"001", "100.00", "2026", "1"}, {"002", "200.00", "2026", "1"}});
    screen = PaymentEntryScreen::make(fx.dir);
    screen->open();
    driver = std::make_unique<Driver>(screen);
    dr().focus("yearBox").type("2026").leave();
    dr().focus("monthBox").type("1").leave();
    auto* g = screen->grid();
    const int first = g->shownRows().at(0), second = g->shownRows().at(1);
    ASSERT_EQ(dr().current("paymentGrid"), std::make_pair(0, int(PaymentEntryScreen::cDate)));
    auto* picker = dr().find<QDateEdit>("datePicker");
    ASSERT_NE(picker, nullptr);
    const QDate start = QDate::currentDate().year() == 2026 && QDate::currentDate().month() == 1 ? QDate::currentDate()
                                                                                                 : QDate(2026, 1, 1);
    EXPECT_EQ(picker->date(), start) << "a blank date starts inside the period";

    dr().key(Qt::Key_Down).settle();
    EXPECT_EQ(dr().current("paymentGrid"), std::make_pair(1, int(PaymentEntryScreen::cDate))) << "Down moves a row";
    EXPECT_EQ(pays().date(first, u"rq"), start) << "the row left got the date it showed";
    dr().key(Qt::Key_Up).settle();
    EXPECT_EQ(dr().current("paymentGrid").first, 0) << "Up moves a row back";

    const struct {
        const char* typed;
        QDate stored;
    } typed[] = {{"20260125", QDate(2026, 1, 25)}, {"01182026", QDate(2026, 1, 18)}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        g->setCurrent(second, PaymentEntryScreen::cDate);
        dr().settle();
        ASSERT_NE(dr().find<QDateEdit>("datePicker"), nullptr);
        dr().find<QDateEdit>("datePicker")->setSelectedSection(QDateTimeEdit::MonthSection);
        dr().type(QString::fromUtf8(t.typed), false).key(Qt::Key_Tab).settle();
        EXPECT_EQ(pays().date(second, u"rq"), t.stored);
        EXPECT_TRUE(dr().messageTexts().isEmpty()) << dr().messageTexts().join(u'|').toStdString();
    }

    // Outside the period: asked first; No keeps the date the row had, Yes keeps the new one.
    for (const Answer a : {Answer::No, Answer::Yes}) {
        dr().messages().entries.clear();
        g->setCurrent(second, PaymentEntryScreen::cDate);
        dr().settle();
        dr().find<QDateEdit>("datePicker")->setSelectedSection(QDateTimeEdit::MonthSection);
        dr().answerNext({a}).type(QStringLiteral("20260203"), false).key(Qt::Key_Tab).settle();
        ASSERT_EQ(dr().messageTexts().size(), 1);
        EXPECT_EQ(dr().messageTexts()[0], "付款日期 02/03/2026 不在 2026年1月内，确定用这个日期吗？");
        EXPECT_EQ(dr().messages().entries.back().kind, BoxKind::YesNoDefaultNo);
        if (a == Answer::No) {
            EXPECT_EQ(pays().date(second, u"rq"), QDate(2026, 1, 18));
            EXPECT_EQ(dr().current("paymentGrid"), std::make_pair(1, int(PaymentEntryScreen::cDate)));
        } else {
            EXPECT_EQ(pays().date(second, u"rq"), QDate(2026, 2, 3));
        }
    }
}

// "删除" then Cancel leaves the cursor where it was; OK shows the kept rows and the drop-down
// says so. "结束" before a period closes the screen too.
TEST_F(PaymentEntryTest, DeletionKeepsTheCursorAndEndWorksBeforeAPeriod) {
    fx.rows(u"hysfkku",
            {{"001", "100.00", "2025", "3"}, {"002", "200.00", "2025", "3"}, {"012", "300.00", "2025", "3"}});
    open();
    dr().clickCell("paymentGrid", 2, PaymentEntryScreen::cSupplier);
    dr().answerNext({Answer::Cancel}).click("删除");
    EXPECT_EQ(dr().current("paymentGrid"), std::make_pair(2, int(PaymentEntryScreen::cSupplier)));
    dr().answerNext({Answer::Ok}).click("删除");
    EXPECT_EQ(dr().find<QComboBox>("displayMode")->currentText(), "保留记录");
    EXPECT_EQ(dr().rowCount("paymentGrid"), 2);
    dr().click("结束");
    EXPECT_FALSE(screen);

    screen = PaymentEntryScreen::make(fx.dir);
    screen->open();
    driver = std::make_unique<Driver>(screen);
    dr().click("结束");
    EXPECT_FALSE(screen) << "结束 leaves before a period is chosen";
    EXPECT_EQ(fx.open(u"hysfkku").rowCount(), 3) << "the purge ran: the row of 2024 without amount is gone";
    EXPECT_EQ(dr().messages().statuses, QStringList{"支付货款：保存了 3 行"}) << "no period: the whole table";
}

// Deleting only marks a row and hides it from the normal view. The row leaves the file at 结束, and
// until then it can be restored.
TEST_F(PaymentEntryTest, MarkedRowsGoAtEndUnlessRestored) {
    fx.rows(u"hysfkku",
            {{"001", "100.00", "2025", "3"}, {"002", "200.00", "2025", "3"}, {"012", "300.00", "2025", "3"}});
    open();
    ASSERT_EQ(dr().rowCount("paymentGrid"), 3);
    // Column 1 stands for the whole row here, and viewRow counts shown rows only.
    const auto grey = [&](int viewRow) {
        return dr().cellData("paymentGrid", viewRow, 1, Qt::BackgroundRole).value<QBrush>().color() ==
               QColor(100, 100, 100);
    };
    // Cancelled: nothing marked, nothing grey.
    dr().clickCell("paymentGrid", 0, 1);
    // The answer is queued before the click, because the confirmation box opens while the click is
    // being handled.
    dr().answerNext({Answer::Cancel}).click("删除");
    EXPECT_EQ(dr().messageTexts(), QStringList{"确定吗！"});
    EXPECT_EQ(dr().messages().entries.back().kind, BoxKind::ConfirmDelete);
    EXPECT_FALSE(grey(0));
    EXPECT_EQ(dr().rowCount("paymentGrid"), 3);

    // Two rows marked; one of them restored.
    dr().clickCell("paymentGrid", 0, 1).answerNext({Answer::Ok}).click("删除");
    // The same position is clicked again: the first marked row has left the view, so 002 has moved
    // up to row 0.
    dr().clickCell("paymentGrid", 0, 1).answerNext({Answer::Ok}).click("删除");
    EXPECT_EQ(dr().rowCount("paymentGrid"), 1) << "the kept rows are shown";
    dr().choose("displayMode", QStringLiteral("删除记录"));
    ASSERT_EQ(dr().rowCount("paymentGrid"), 2);
    EXPECT_TRUE(grey(0) && grey(1));
    // The marked rows are listed as 001 and 002, so row 1 restores 002 and leaves 001 to be
    // purged.
    dr().clickCell("paymentGrid", 1, 1).click("恢复");
    dr().click("结束");
    // Two rows are gone: the March payment of 001, which stayed marked, and the 2024 row of SetUp,
    // which had no amount.
    EXPECT_EQ(stored({"hysbh", "nf", "yf"}),
              QStringList({"hysbh=001 nf=2025 yf=2", "hysbh=002 nf=2025 yf=3", "hysbh=012 nf=2025 yf=3"}));
}

// The chosen supplier replaces the one in the row that was double-clicked, and a new row takes the
// period of the screen.
TEST_F(PaymentEntryTest, SupplierPickedFromTheListAndRowsInsertedForThePeriod) {
    fx.rows(u"hysfkku", {{"001", "100.00", "2025", "3"}});
    open();
    // A double-click on the supplier cell lists every supplier; the choice goes into this row.
    dr().doubleClickCell("paymentGrid", 0, PaymentEntryScreen::cSupplier);
    ASSERT_TRUE(dr().has("paymentSupplierPick"));
    // Row 2 of the list is the fixture's third supplier, 012.
    dr().doubleClickCell("pickGrid", 2, 0);
    EXPECT_FALSE(dr().has("paymentSupplierPick"));
    EXPECT_EQ(dr().cell("paymentGrid", 0, PaymentEntryScreen::cSupplier).trimmed(), "012");
    EXPECT_EQ(dr().cell("paymentGrid", 0, PaymentEntryScreen::cName), "宏达钢材");
    // The cast makes both halves of the pair int, the type current() is compared in.
    EXPECT_EQ(dr().current("paymentGrid"), std::make_pair(0, int(PaymentEntryScreen::cSupplier)));

    dr().click("插入");
    EXPECT_EQ(dr().rowCount("paymentGrid"), 2);
    EXPECT_EQ(dr().current("paymentGrid").first, 1) << "the cursor on the new row";
    const int added = screen->grid()->currentRow();
    EXPECT_EQ(pays().text(added, u"nf") + "/" + pays().text(added, u"yf"), "2025/3");
    // The row was stored with supplier 001, so 012 at index 2 shows that the pick reached the file
    // without 结束.
    EXPECT_EQ(stored({"hysbh", "nf", "yf"}).value(2), "hysbh=012 nf=2025 yf=3") << "the pick is saved";
}

} // namespace
