// SPDX-License-Identifier: GPL-3.0-or-later
// The pick lists driven as a clerk would, against a small caller table: what they show on
// opening, how the search boxes narrow them, and what reaches the caller.

#include "fixture.h"
#include "shell/session.h"

#include "master/screens/picklists.h"
#include "recordingline.h"
#include "support/driver.h"
#include "ui/filterbar.h"

#include <QBrush>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <optional>

using namespace tess;
using namespace tess::master;
using tess::test::Driver;

namespace {

// Checks the material, team and supplier pick windows by clicking, typing and pressing keys in
// them. A test fills a caller table, sets handedIn if the window is to be given a value, and
// passes line() to opened(); line() copies handedIn, so it has to be set first. The Driver then
// works the window, whose calls land in events and handedBack for the test to compare, along with
// the table cells. GoogleTest builds a new fixture for each test, so deleted marks and written
// cells do not carry over.
class PickLists : public ::testing::Test {
protected:
    PickLists()
        : codes(tess::testing::materials()), teams(tess::testing::teams()), suppliers(tess::testing::suppliers()) {
        caller.setObjectName(QStringLiteral("callerScreen"));
        caller.resize(800, 600);
        caller.show();
    }

    // A caller whose line `row` of `lines` is current; it records what the window does to it.
    CallerLine line(Table& lines, int row) {
        // The table goes in by address, and events and handedBack by reference, so what the window
        // does shows up in the test's own variables. Rows count from 0.
        return tess::testing::recordingLine(caller, lines, row, events, handedIn, handedBack);
    }

    // The slip lines: two slips, the cursor on the second line of slip 000002.
    Table slipLines() {
        Table t = tess::testing::blank("wzku");
        tess::testing::fill(
            t, {{"", "000001", "", "0101001", "3"}, {"", "000002", "", "0102001", "3"}, {"", "000002", "", "9", "3"}});
        return t;
    }

    // Returns the window under its own type so that a test can read its title. Nothing that goes
    // through d() may run before this, as driver is still null.
    template <class W>
    W* opened(W* w) {
        list = w;
        w->open();
        driver = std::make_unique<Driver>(w);
        return w;
    }
    Driver& d() { return *driver; }
    QStringList shownCodes(int column = 0) {
        QStringList out;
        for (int r = 0; r < d().rowCount("pickGrid"); ++r) out << d().cell("pickGrid", r, column).trimmed();
        return out;
    }
    QString prompt() { return d().find<QLabel>("filterPrompt")->text(); }
    // Events are run first so that whatever is still queued takes effect. A destroyed window has
    // turned the QPointer null and a hidden one is merely not visible; both count as closed.
    bool closed() {
        tess::test::processEvents();
        return !list || !list->isVisible();
    }

    Table codes, teams, suppliers;
    QWidget caller;
    QStringList events;
    QString handedIn;                  // what the caller hands the window
    std::optional<QString> handedBack; // what the window hands back
    QPointer<QWidget> list;
    std::unique_ptr<Driver> driver;
};

// ------------------------------------------------------------------ slip material list

TEST_F(PickLists, SlipMaterialsOpenOnTheCellsPrefixAndAPickWritesTheRememberedLine) {
    Table lines = slipLines();
    handedIn = QStringLiteral("01");
    // Row 2 holds code 9, yet the list opens on the handed 01: the search comes from handedIn, and
    // the row says where a pick is written.
    auto* p = opened(new MaterialPickList(MaterialPickList::Slip, codes, line(lines, 2)));
    EXPECT_EQ(p->windowTitle(), "材料编号帮助");
    EXPECT_EQ(d().find<QLabel>("headingLabel")->text(), "材料编号查询");
    EXPECT_EQ(shownCodes(), (QStringList{"0101001", "0101002", "0102001"}));
    EXPECT_EQ(events, QStringList{"lookup off"});

    // A double-click elsewhere than the code column picks nothing.
    d().doubleClickCell("pickGrid", 1, 1);
    EXPECT_FALSE(closed());
    d().doubleClickCell("pickGrid", 1, 0);
    EXPECT_TRUE(closed());
    EXPECT_EQ(lines.trimmed(2, u"材料编号"), "0101002");
    EXPECT_EQ(lines.trimmed(1, u"材料编号"), "0102001"); // only the remembered line
    // The lookup is off while the window is up and comes back on before the slip is shown again.
    EXPECT_EQ(events, (QStringList{"lookup off", "lookup on", "show slip 000002"}));
    EXPECT_EQ(codes.rowCount(), 6);
}

TEST_F(PickLists, EscLeavesAMaterialListAsEndDoes) {
    for (const char* from : {"pickGrid", "jmBox"}) {
        SCOPED_TRACE(from);
        // events belongs to the fixture, not to the pass; left uncleared, the second pass would
        // compare six entries with three.
        events.clear();
        Table lines = slipLines();
        opened(new MaterialPickList(MaterialPickList::Slip, codes, line(lines, 2)));
        d().focus(QString::fromLatin1(from)).key(Qt::Key_Escape);
        EXPECT_TRUE(closed());
        EXPECT_EQ(lines.trimmed(2, u"材料编号"), "9");
        EXPECT_EQ(events, (QStringList{"lookup off", "lookup on", "show slip 000002"}));
        driver.reset();
    }
}

// A search runs when the cursor leaves its box, and the cursor then goes to filterMode, so a box
// has to be focused again before a second search in it.
TEST_F(PickLists, SlipMaterialSearchesReplaceEachOtherAndEmptyBoxesKeepTheList) {
    Table lines = slipLines();
    opened(new MaterialPickList(MaterialPickList::Slip, codes, line(lines, 0)));
    EXPECT_EQ(shownCodes().size(), 6); // an empty cell opens on every material
    EXPECT_EQ(prompt(), "输入材料简码");

    d().choose("filterMode", "材料名称");
    EXPECT_EQ(prompt(), "输入材料名称");
    EXPECT_EQ(d().focusedName(), "nameBox");
    EXPECT_FALSE(d().find("jmBox")->isVisible());
    d().type("钢").leave();
    EXPECT_EQ(shownCodes(), (QStringList{"0201001", "1101001"}));
    EXPECT_EQ(d().focusedName(), "filterMode");

    d().choose("filterMode", "材料编号");
    EXPECT_EQ(prompt(), "输入材料编号");
    d().type("").leave();
    EXPECT_EQ(shownCodes(), (QStringList{"0201001", "1101001"})); // kept
    // Neither 0201001 nor 1101001 begins with 01, so a search within the rows still shown would
    // leave nothing.
    d().focus("codeBox").type("01").leave();
    EXPECT_EQ(shownCodes(), (QStringList{"0101001", "0101002", "0102001"})); // replaced, not narrowed

    d().choose("filterMode", "简   码");
    // Case is ignored and the letters may stand anywhere: gj finds the short codes GJ and XGJ.
    d().type("gj").leave();
    EXPECT_EQ(shownCodes(), (QStringList{"0201001", "0201002"}));
    // An empty short code does not keep the list as the empty code box does: here it clears the
    // grid, while the plan list answers it with all six materials.
    d().focus("jmBox").type("").leave();
    EXPECT_EQ(shownCodes(), QStringList{});

    d().click("结束");
    EXPECT_TRUE(closed());
    EXPECT_EQ(lines.trimmed(0, u"材料编号"), "0101001");
    EXPECT_EQ(events, (QStringList{"lookup off", "lookup on", "show slip 000001"}));
}

TEST_F(PickLists, DisplayStylesColourRowsByRecordPosition) {
    // Marks record 2 deleted. Nothing is handed in, so the list opens on all the materials, the
    // deleted one included, and grid row r is record r + 1.
    codes.setDeleted(1, true);
    Table lines = slipLines();
    opened(new MaterialPickList(MaterialPickList::Slip, codes, line(lines, 0)));
    // An unset background would come out as a default QBrush, which has a colour too, so the check
    // for no colouring below asks whether the data is valid instead.
    auto bg = [&](int row, int col) {
        return d().cellData("pickGrid", row, col, Qt::BackgroundRole).value<QBrush>().color();
    };
    EXPECT_FALSE(d().cellData("pickGrid", 0, 0, Qt::BackgroundRole).isValid());
    d().choose("rowStyle", "隔行方式");
    EXPECT_EQ(bg(0, 0), QColor(255, 150, 255)); // record 1
    EXPECT_EQ(bg(1, 0), QColor(0, 255, 50));    // record 2
    d().choose("rowStyle", "灰色显示删除方式");
    EXPECT_EQ(bg(0, 0), QColor(255, 255, 150));
    EXPECT_EQ(bg(1, 2), QColor(100, 100, 100));
    d().choose("rowStyle", "行列区分方式");
    // Row and column count together, as on a chessboard: one cell to the right differs, one right
    // and one down is the same again.
    EXPECT_NE(bg(0, 0), bg(0, 1));
    EXPECT_EQ(bg(0, 0), bg(1, 1));
}

// ------------------------------------------------------------------ plan material list

TEST_F(PickLists, PlanMaterialsHandTheCodeBackAndGoToTheRememberedRecord) {
    Table plans = tess::testing::blank("cljhku");
    tess::testing::fill(plans, {{"2005", "3", "0101001"}, {"2005", "3", "02"}});
    handedIn = QStringLiteral("02");
    auto* p = opened(new MaterialPickList(MaterialPickList::Plan, codes, line(plans, 1)));
    EXPECT_EQ(p->windowTitle(), "材料编码信息");
    EXPECT_EQ(shownCodes(), (QStringList{"0201001", "0201002"}));
    EXPECT_EQ(shownCodes(4), (QStringList{"GJ", "XGJ"}));
    EXPECT_EQ(prompt(), "简  码");
    d().choose("filterMode", "材料编号");
    EXPECT_EQ(prompt(), "材料编码");
    d().choose("filterMode", "材料简码");
    EXPECT_EQ(prompt(), "材料简码");
    d().type("").leave();
    EXPECT_EQ(shownCodes().size(), 6); // an empty short code shows all here

    // With all six shown, grid row 4 is 0201002. A pick in the plan list does two things: it
    // writes row 1 of the plan table and hands the code to the caller.
    d().doubleClickCell("pickGrid", 4, 0);
    EXPECT_TRUE(closed());
    EXPECT_EQ(handedBack, "0201002");
    EXPECT_EQ(plans.trimmed(1, u"材料编号"), "0201002");
    EXPECT_EQ(plans.trimmed(0, u"材料编号"), "0101001");
    EXPECT_EQ(events, (QStringList{"lookup off", "lookup on", "go to 1"}));
}

TEST_F(PickLists, PlanDisplayChoiceReplacesTheSearchAndEndWritesNothing) {
    codes.setDeleted(0, true);
    codes.setDeleted(3, true);
    Table plans = tess::testing::blank("cljhku");
    tess::testing::fill(plans, {{"2005", "3", "05"}});
    handedIn = QStringLiteral("05");
    opened(new MaterialPickList(MaterialPickList::Plan, codes, line(plans, 0)));
    EXPECT_EQ(shownCodes(), QStringList{});
    // The handed 05 matches no code, so the grid starts empty. Rows appear because the display
    // choice drops that search: records 1 and 4 are the deleted ones, which leaves four kept.
    d().choose("displayMode", "删除记录");
    EXPECT_EQ(shownCodes(), (QStringList{"0101001", "0201001"}));
    d().choose("displayMode", "保留记录");
    EXPECT_EQ(shownCodes().size(), 4);

    // Tab in the 规格型号 column goes to the next row.
    d().clickCell("pickGrid", 0, 2).key(Qt::Key_Tab);
    EXPECT_EQ(d().current("pickGrid"), std::pair(1, 0));
    // From the first column Tab takes the usual step to the right, so the jump to the next row
    // depends on the column it starts in.
    d().clickCell("pickGrid", 0, 0).key(Qt::Key_Tab);
    EXPECT_EQ(d().current("pickGrid"), std::pair(0, 1));

    d().click("结束");
    EXPECT_TRUE(closed());
    EXPECT_EQ(plans.trimmed(0, u"材料编号"), "05");
    EXPECT_FALSE(handedBack);
    EXPECT_EQ(events, (QStringList{"lookup off", "lookup on", "go to 0"}));
}

// ------------------------------------------------------------------ team list

TEST_F(PickLists, TeamListSearchesAndReplacesTheLinesTeam) {
    Table lines = slipLines();
    auto* p = opened(new TeamPickList(teams, line(lines, 1)));
    EXPECT_EQ(p->windowTitle(), "施工单位信息查询");
    EXPECT_EQ(shownCodes(), (QStringList{"7", "17", "3"}));
    EXPECT_EQ(d().cell("pickGrid", 0, 5), "主楼");
    EXPECT_EQ(prompt(), "队伍编号");

    // A search for the digit anywhere in the number would also bring up 17.
    d().focus("numberBox").type("7").leave();
    EXPECT_EQ(shownCodes(), QStringList{"7"});
    d().choose("filterMode", "队伍名称");
    EXPECT_EQ(prompt(), "队伍名称");
    EXPECT_FALSE(d().find("numberBox")->isVisible());
    // The name search starts again from all the teams: 17 was not among the rows left by the
    // search for 7.
    d().type("七").leave();
    EXPECT_EQ(shownCodes(), QStringList{"17"});

    d().doubleClickCell("pickGrid", 0, 0);
    EXPECT_TRUE(closed());
    EXPECT_EQ(lines.number(1, u"队伍编号"), Decimal::fromInt(17));
    EXPECT_EQ(events, QStringList{"show slip 000002"});
}

// Ending the list shows the slip again just as a pick does, so events cannot tell the two apart;
// the team number 3 still in the row does.
TEST_F(PickLists, TeamListEndLeavesTheLinesTeam) {
    Table lines = slipLines();
    opened(new TeamPickList(teams, line(lines, 1)));
    d().doubleClickCell("pickGrid", 0, 1); // a name is no pick
    d().click("结束");
    EXPECT_TRUE(closed());
    EXPECT_EQ(lines.number(1, u"队伍编号"), Decimal::fromInt(3));
    EXPECT_EQ(events, QStringList{"show slip 000002"});
}

// ------------------------------------------------------------------ supplier lists

TEST_F(PickLists, SlipSupplierListHandsTheNumberBackToTheCaller) {
    Table lines = slipLines();
    handedIn = QStringLiteral("12");
    auto* p = opened(new SupplierPickList(SupplierPickList::Slip, suppliers, line(lines, 0)));
    EXPECT_EQ(p->windowTitle(), "供应商编码信息");
    // 12 is matched from the start of the number: 120 begins with it, 012 merely contains it.
    EXPECT_EQ(shownCodes(), QStringList{"120"});
    EXPECT_EQ(prompt(), "简  码");
    d().choose("filterMode", "供应商名称");
    EXPECT_EQ(prompt(), "供应商名称");
    d().type("钢材").leave();
    EXPECT_EQ(shownCodes(), (QStringList{"012", "015"}));
    EXPECT_FALSE(handedBack);

    d().doubleClickCell("pickGrid", 1, 0);
    EXPECT_TRUE(closed());
    EXPECT_EQ(handedBack, "015");
    EXPECT_EQ(lines.trimmed(0, u"HYSBH"), ""); // the slip takes it later, itself
    // Unlike the material lists, this kind leaves the lookup, the slip and the current row of the
    // caller alone.
    EXPECT_TRUE(events.isEmpty());
}

// Ending does not return the 12 that was handed in: handedBack stays unset, which is not the same
// as an empty string.
TEST_F(PickLists, SlipSupplierListEndHandsNothingOver) {
    Table lines = slipLines();
    handedIn = QStringLiteral("12");
    opened(new SupplierPickList(SupplierPickList::Slip, suppliers, line(lines, 0)));
    d().click("结束");
    EXPECT_TRUE(closed());
    EXPECT_FALSE(handedBack);
}

TEST_F(PickLists, PaymentSupplierListWritesTheRememberedPaymentLine) {
    Table payments = tess::testing::blank("hysfkku");
    tess::testing::fill(payments, {{"", "999"}, {"", "888"}});
    handedIn = QStringLiteral("12"); // not looked at here
    opened(new SupplierPickList(SupplierPickList::Payment, suppliers, line(payments, 1)));
    // If the handed 12 counted, 120 alone would be here.
    EXPECT_EQ(shownCodes(), (QStringList{"012", "120", "015"}));
    EXPECT_EQ(events, QStringList{"lookup off"});
    d().focus("jmBox").type("gc").leave();
    EXPECT_EQ(shownCodes(), QStringList{"015"});
    d().choose("displayMode", "全部记录");
    EXPECT_EQ(shownCodes().size(), 3); // the display choice replaces the search

    // The display choice has brought all three back, so row 0 is 012; after the search for gc it
    // was 015.
    d().doubleClickCell("pickGrid", 0, 0);
    EXPECT_TRUE(closed());
    EXPECT_EQ(payments.trimmed(1, u"hysbh"), "012");
    EXPECT_EQ(payments.trimmed(0, u"hysbh"), "999");
    EXPECT_EQ(events, (QStringList{"lookup off", "lookup on", "go to 1"}));
    EXPECT_FALSE(handedBack);
}

// 999 is not among the three suppliers, and ending the list neither corrects nor clears it.
TEST_F(PickLists, PaymentSupplierListEndGoesBackWithoutWriting) {
    Table payments = tess::testing::blank("hysfkku");
    tess::testing::fill(payments, {{"", "999"}});
    opened(new SupplierPickList(SupplierPickList::Payment, suppliers, line(payments, 0)));
    d().click("结束");
    EXPECT_TRUE(closed());
    EXPECT_EQ(payments.trimmed(0, u"hysbh"), "999");
    EXPECT_EQ(events, (QStringList{"lookup off", "lookup on", "go to 0"}));
}

} // namespace
