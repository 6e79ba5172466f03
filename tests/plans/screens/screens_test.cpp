// SPDX-License-Identifier: GPL-3.0-or-later
// The plan entry, plan query and plan analysis screens, driven as a clerk would.

#include "plans/screens/planscreens.h"
#include "store/catalogue.h"
#include "shell/session.h"
#include "planrows.h"
#include "support/appfolder.h"
#include "support/screentest.h"
#include "support/printers.h"
#include "ui/entrygrid.h"
#include "support/folder.h"

#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using tess::test::Driver;
using E = plans::PlanEntryScreen;

namespace {

// Drives the plan entry, query and analysis screens by simulated typing and clicking, over tables
// seeded in a temporary application folder. A test first writes the rows it needs to disk, then
// opens a screen, and from there acts through the Driver, which finds boxes and grids by name.
// Results are read in two ways: from the grid, focus and messages of the open screen, and from the
// table files opened again. Boxes and cells act when they are left, so the order of typing,
// leaving and settling is part of what is tested.
Decimal d(const char* s) { return *Decimal::parse(s); }

using plantest::Plan;

// Fixture for the tests below. Each test gets a new object of it, and so its own folder and
// tables; nothing stored by one test reaches the next.
class PlanScreens : public test::ScreenTest {
protected:
    void SetUp() override {
        app = test::makeAppFolder(tmp.filePath("app"));
        test::useSession(app, QStringLiteral("2000"), QStringLiteral("3"));
        test::fillTable(app, u"kmdmku", {{"0101001", "钢材", "", "", "LWG"}, {"0101002", "钢材", "", "", "GJ"}});
        // Team 3 alone has a name. Plans filed under team 2 therefore exercise the case of a team
        // number without an entry here.
        test::fillTable(app, u"sgdwku", {{"3", "三队"}});
    }
    Driver& open(ui::Screen* s) { return show(s).settle(); }
    Table stored(const char16_t* name) { return test::storedTable(app, name); }
    // Rows are saved before the screen opens, and the exclusive handle ends with this function. A
    // failed ASSERT in here leaves this helper, not the calling test, which then goes on with
    // whatever is on disk.
    void storePlans(std::initializer_list<Plan> plans) {
        QString e;
        auto t = Table::open(catalogue::pathOf(app, u"cljhku"), OpenMode::Exclusive, &e);
        ASSERT_TRUE(t) << e.toStdString();
        plantest::addPlans(*t, plans);
        ASSERT_TRUE(t->save(&e));
    }
    // The year, month, plan number and team number boxes, the team box left last.
    void select(Driver& dr, const char* year, const char* month, const char* plan, const char* team) {
        // Only the year box is focused by name: leaving it moves on to the month box, and leaving
        // that to the plan number. A change in the order of the boxes would send the text to the
        // wrong one.
        dr.focus("yearBox").type(QString::fromUtf8(year)).leave().type(QString::fromUtf8(month)).leave();
        dr.type(QString::fromUtf8(plan)).leave().settle();
        dr.focus("teamBox").type(QString::fromUtf8(team)).leave().settle();
    }

    // Declared before app, so the directory is made first and removed, with its files, after app
    // is gone.
    QTemporaryDir tmp;
    AppDir app;
};

TEST_F(PlanScreens, EntryShowsOnePlanAtATimeAndDropsEmptyLinesAtTheEnd) {
    // The third line differs in year, month, team and number. It must not turn up under A1 or A2
    // and must still be in the file at the end.
    storePlans({{u"2000", u"3", u"0101001", "5", 2, u"A1", u"LWG"},
                {u"2000", u"3", u"0101002", "6", 2, u"A2", u"GJ"},
                {u"2001", u"1", u"0101002", "9", 7, u"Z", u"GJ"}});
    Driver& dr = open(E::make());
    EXPECT_EQ(dr.rowCount("planGrid"), 0); // nothing until a plan is named
    // The month is typed "03" while the file holds "3"; the line is found all the same.
    select(dr, "2000", "03", "A1", "2");
    ASSERT_EQ(dr.rowCount("planGrid"), 1);
    EXPECT_EQ(dr.cell("planGrid", 0, E::kCode), "0101001");
    EXPECT_EQ(dr.focusedName(), "planGrid");
    select(dr, "2000", "03", "A2", "2"); // only the plan number changed
    ASSERT_EQ(dr.rowCount("planGrid"), 1);
    EXPECT_EQ(dr.cell("planGrid", 0, E::kCode), "0101002");

    // A new plan gets one empty row filed under it; a quantity typed with "。".
    select(dr, "2000", "03", "B1", "4");
    ASSERT_EQ(dr.rowCount("planGrid"), 1);
    // The code is in the material table, so Tab goes straight to the quantity without a question.
    dr.clickCell("planGrid", 0, E::kCode).settle().type("0101002").key(Qt::Key_Tab).settle();
    EXPECT_EQ(dr.current("planGrid"), std::pair(0, int(E::kQty)));
    // The ideographic full stop counts as a decimal point: "12。5" is stored as 12.500. Enter in
    // the remark adds the next line, which stays empty here and must not reach the file.
    dr.type(QStringLiteral("12。5")).key(Qt::Key_Tab).type(QStringLiteral("二期")).key(Qt::Key_Return).settle();
    EXPECT_EQ(dr.current("planGrid"), std::pair(1, int(E::kCode))); // the next line's code
    // Another plan left empty, and an old line set to 0.
    select(dr, "2000", "04", "C1", "4");
    // C1 also starts with one empty line. Nothing is typed into it, so no row for April may be
    // stored.
    ASSERT_EQ(dr.rowCount("planGrid"), 1);
    select(dr, "2000", "3", "A1", "2");
    // A zero quantity marks an existing line for removal at "结束", even though its code is still
    // there.
    dr.clickCell("planGrid", 0, E::kQty).settle().type("0").key(Qt::Key_Tab).settle();
    dr.click("结束").settle();
    // The pointer reads false once the screen is gone, which shows that "结束" really closed it.
    EXPECT_FALSE(screen);
    ASSERT_EQ(dr.messages().statuses.size(), 1);
    // Only the beginning is compared: the message names A1, the plan on show, and zero saved
    // lines. The number deleted is left open.
    EXPECT_TRUE(dr.messages().statuses[0].startsWith("材料计划A1：保存了 0 行，删除了 "))
        << dr.messages().statuses[0].toStdString() << ": A1's one line was set to 0";

    // Read from disk after closing. A1 is gone and B1 comes after the older lines. B1's month,
    // typed "03", is stored as "3", and its GJ was not typed but matches the material table's
    // entry for 0101002.
    const Table t = stored(u"cljhku");
    QStringList rows;
    for (int r = 0; r < t.rowCount(); ++r)
        rows << QStringList{t.text(r, u"nf"),
                            t.text(r, u"yf"),
                            t.text(r, u"材料编号"),
                            t.display(r, t.fieldIndex(u"sjsl")).trimmed(),
                            t.display(r, t.fieldIndex(u"dwbh")).trimmed(),
                            t.text(r, u"jhbh"),
                            t.text(r, u"bz"),
                            t.text(r, u"jm")}
                    .join('|');
    EXPECT_EQ(rows, (QStringList{"2000|3|0101002|6.000|2|A2||GJ", "2001|1|0101002|9.000|7|Z||GJ",
                                 "2000|3|0101002|12.500|4|B1|二期|GJ"}));
}

// Lines typed one after another, code, Tab, quantity, Tab, remark, Enter: each lands where it
// belongs and every line is kept at "结束".
TEST_F(PlanScreens, EntryTypesLineAfterLineAndKeepsThemAll) {
    // No plans are stored first, so A1 is new and the cursor waits in the code cell of its one
    // empty line.
    Driver& dr = open(E::make());
    select(dr, "2000", "3", "A1", "2");
    ASSERT_EQ(dr.current("planGrid"), std::pair(0, int(E::kCode)));
    // No cell is clicked in the loop: each round types where the last key left the cursor. If
    // Enter stopped moving to the next line's code, the second code would land in the wrong cell.
    for (const char* code : {"0101001", "0101002"}) {
        SCOPED_TRACE(code);
        dr.type(QString::fromUtf8(code)).key(Qt::Key_Tab).settle();
        dr.type("3").key(Qt::Key_Tab).settle().type(QStringLiteral("一期")).key(Qt::Key_Return).settle();
        EXPECT_EQ(dr.current("planGrid").second, int(E::kCode));
    }
    dr.click("结束").settle();
    EXPECT_FALSE(screen);
    QStringList rows;
    const Table t = stored(u"cljhku");
    for (int r = 0; r < t.rowCount(); ++r) rows << t.text(r, u"材料编号") + "|" + t.text(r, u"bz");
    // Exactly two rows: the empty line that the last Enter opened is not stored.
    EXPECT_EQ(rows, (QStringList{"0101001|一期", "0101002|一期"}));
}

// A line with a remark or a quantity but no code is never dropped without a word: "结束" says
// so and puts the cursor on it; cleared, the line goes and the screen closes.
TEST_F(PlanScreens, EntryEndRefusesALineWithoutACode) {
    // The second line has neither code nor quantity. The remark written next is all that keeps it
    // from being an empty line.
    storePlans({{u"2000", u"3", u"0101001", "5", 2, u"A1", u"LWG"}, {u"2000", u"3", u"", "0", 2, u"A1", u""}});
    {
        // The block closes the exclusive handle before the screen opens the same table.
        QString e;
        auto t = Table::open(catalogue::pathOf(app, u"cljhku"), OpenMode::Exclusive, &e);
        ASSERT_TRUE(t->setText(1, u"bz", u"0101002", &e)); // a code typed into the remarks
        ASSERT_TRUE(t->save(&e));
    }
    Driver& dr = open(E::make());
    select(dr, "2000", "3", "A1", "2");
    ASSERT_EQ(dr.rowCount("planGrid"), 2);
    dr.click("结束").settle();
    EXPECT_TRUE(screen) << "the screen stays open";
    // The message counts lines from 1, the grid from 0, so "第 2 行" is grid row 1, where the cursor
    // is put.
    EXPECT_EQ(dr.messageTexts(),
              QStringList{"第 2 行有设计数量或备注，但没有材料编号：请填写材料编号，或清空这一行后再结束"});
    EXPECT_EQ(dr.current("planGrid"), std::pair(1, int(E::kCode)));
    EXPECT_EQ(stored(u"cljhku").rowCount(), 2) << "nothing purged";

    // A line of a plan not shown is named by its plan.
    dr.messages().entries.clear();
    // A2 has no stored lines, so the faulty line of A1 is now out of sight. "结束" still finds it,
    // as the check covers the whole table and not just the plan on show.
    select(dr, "2000", "3", "A2", "2");
    dr.click("结束").settle();
    ASSERT_EQ(dr.messageTexts().size(), 1);
    EXPECT_TRUE(dr.messageTexts()[0].startsWith(QStringLiteral("计划 2000年3月 队伍编号 2 计划编号“A1”")))
        << dr.messageTexts()[0].toStdString();

    select(dr, "2000", "3", "A1", "2");
    dr.clickCell("planGrid", 1, E::kNote).settle();
    // One Backspace on the selected cell empties the whole remark, and Tab leaves the cell so that
    // the change is taken. With code, quantity and remark all empty the line may go.
    dr.key(Qt::Key_Backspace).key(Qt::Key_Tab).settle();
    dr.click("结束").settle();
    EXPECT_FALSE(screen);
    EXPECT_EQ(stored(u"cljhku").rowCount(), 1);
}

// A plan number is free text: a blank inside is kept and the plan opens again by it; the box
// takes no more GBK bytes than the field holds. A month outside 1 to 12 is taken as typed.
TEST_F(PlanScreens, EntryPlanNumbersAsStoredAndMonthsAsTyped) {
    storePlans(
        {{u"2000", u"3", u"0101001", "5", 2, u"JH 1", u"LWG"}, {u"2000", u"3", u"0101002", "6", 2, u"JH1", u"GJ"}});
    Driver& dr = open(E::make());
    // Blanks around the typed number are dropped and the one inside counts, so " JH 1 " finds "JH
    // 1" and not "JH1".
    select(dr, "2000", "3", " JH 1 ", "2");
    ASSERT_EQ(dr.rowCount("planGrid"), 1);
    EXPECT_EQ(dr.cell("planGrid", 0, E::kCode), "0101001") << "JH 1 is not JH1";

    dr.focus("planBox").type(QString(11, QChar(0x8BA1))); // 11 ideographs: 22 bytes
    // An ideograph takes two bytes in GBK, so ten fill the 20 bytes and the eleventh is refused.
    EXPECT_EQ(dr.find<QLineEdit>("planBox")->text(), QString(10, QChar(0x8BA1))) << "20 bytes at most";

    dr.focus("yearBox").type("2000").leave().type("13").leave().settle();
    EXPECT_EQ(dr.focusedName(), "planBox") << "month 13 is taken, the cursor goes on";
    dr.type("M").leave().settle();
    dr.focus("teamBox").type("2").leave().settle();
    ASSERT_EQ(dr.rowCount("planGrid"), 1);
    dr.clickCell("planGrid", 0, E::kCode).settle();
    const auto* grid = static_cast<ui::EntryGrid*>(dr.find("planGrid"));
    // The grid's current row is used as a row of the plan table. The two stored lines there have
    // month 3, so "13" can come only from the new line. A closed screen gives an empty string,
    // which fails the check instead of crashing.
    EXPECT_EQ(screen ? static_cast<E*>(screen.data())->plans().text(grid->currentRow(), u"yf") : QString(), "13");
}

TEST_F(PlanScreens, EntryEditsReachTheFileAsTheirCellIsLeft) {
    storePlans({{u"2000", u"3", u"0101001", "5", 2, u"A1", u"LWG"}});
    Driver& dr = open(E::make());
    select(dr, "2000", "03", "A1", "2");
    ASSERT_EQ(dr.rowCount("planGrid"), 1);
    // Tab leaves the quantity cell, and that alone writes the file; "结束" is not pressed in this
    // test.
    dr.clickCell("planGrid", 0, E::kQty).settle().type(QStringLiteral("8")).key(Qt::Key_Tab).settle();
    // On disk while the screen is still open.
    EXPECT_EQ(stored(u"cljhku").number(0, u"sjsl"), d("8"));
    EXPECT_TRUE(screen);
}

TEST_F(PlanScreens, EntryAsksForAnUnknownCodeAndPicksFromTheList) {
    Driver& dr = open(E::make());
    select(dr, "2000", "3", "A1", "2");
    // The answer is queued before Tab, because the question comes up while that key is handled.
    dr.clickCell("planGrid", 0, E::kCode).settle().answerNext({Answer::No}).type("0999");
    dr.key(Qt::Key_Tab).settle();
    EXPECT_EQ(dr.messageTexts(), QStringList{"材料编号：0999材料编码库中不存在，需要添加吗？"});
    // After No the cursor stays on the unknown code, so the next Tab asks again; Yes then opens
    // the form for adding the material.
    EXPECT_EQ(dr.current("planGrid"), std::pair(0, int(E::kCode)));
    dr.answerNext({Answer::Yes}).key(Qt::Key_Tab).settle();
    EXPECT_TRUE(dr.has("materialQuickAdd"));
}

TEST_F(PlanScreens, EntryPickListListsTheCodesBeginningWithTheCell) {
    QString e;
    {
        auto k = Table::open(catalogue::pathOf(app, u"kmdmku"), OpenMode::Exclusive, &e);
        k->setText(k->appendBlank(), 0, u"0201001", &e); // another class: not listed
        ASSERT_TRUE(k->save(&e));
    }
    Driver& dr = open(E::make());
    select(dr, "2000", "3", "A1", "2");
    // "0101" is no full code but the beginning of two, and the pick list takes it as its filter:
    // 0101001 and 0101002 are listed, 0201001 is not.
    dr.clickCell("planGrid", 0, E::kCode).settle().type("0101").key(Qt::Key_Tab).settle();
    dr.answerNext({Answer::No}).settle();
    dr.doubleClickCell("planGrid", 0, E::kCode).settle();
    ASSERT_TRUE(dr.has("planMaterialPick"));
    EXPECT_EQ(dr.rowCount("pickGrid"), 2);
    dr.doubleClickCell("pickGrid", 1, 0).settle(); // a pick writes the code into the line
    EXPECT_FALSE(dr.has("planMaterialPick"));
    EXPECT_EQ(dr.cell("planGrid", 0, E::kCode), "0101002");
}

TEST_F(PlanScreens, QueryFiltersByTeamTimeAndPlanNumber) {
    // The plan numbers mix capitals and small letters for the search by number further down.
    storePlans({{u"2000", u"3", u"0101001", "5", 3, u"JH-a1", u"LWG"},
                {u"2000", u"12", u"0101002", "6", 2, u"jh-A2", u"GJ"},
                {u"2001", u"3", u"0101002", "7", 3, u"B", u"GJ"}});
    Driver& dr = open(new plans::PlanQueryScreen);
    ASSERT_EQ(dr.rowCount("queryGrid"), 3);
    EXPECT_EQ(dr.cell("queryGrid", 0, 7), "三队");
    EXPECT_EQ(dr.cell("queryGrid", 1, 7), ""); // a team the team table lacks

    dr.choose("filterMode", QStringLiteral("队伍编号")).settle();
    dr.focus("teamBox").type("3").leave().settle();
    // Team 3 has the first and the last line, in different years: this filter takes no notice of
    // the time.
    EXPECT_EQ(dr.rowCount("queryGrid"), 2);

    dr.choose("filterMode", QStringLiteral("计划时间")).settle();
    // "03" finds the stored "3". Month 12 of the same year and month 3 of 2001 both stay out.
    dr.focus("planYearBox").type("2000").leave().type("03").leave().settle();
    ASSERT_EQ(dr.rowCount("queryGrid"), 1);
    EXPECT_EQ(dr.cell("queryGrid", 0, 2), "0101001");
    EXPECT_EQ(dr.focusedName(), "queryGrid");

    dr.choose("filterMode", QStringLiteral("计划编号")).settle();
    // The text may stand anywhere in the number and case does not matter: "H-A" is in both "JH-a1"
    // and "jh-A2".
    dr.focus("planNoBox").type("H-A").leave().settle();
    EXPECT_EQ(dr.rowCount("queryGrid"), 2);
    EXPECT_EQ(dr.focusedName(), "filterMode");
    dr.focus("planNoBox").type("").leave().settle();
    EXPECT_EQ(dr.rowCount("queryGrid"), 0); // an empty text is contained in nothing
}

TEST_F(PlanScreens, AnalysesComputeOnLeavingTheMonthOrTheTeam) {
    // Plans are summed from the start of the year to the chosen month: 10 + 5 = 15 for March.
    // April's 8 stays out.
    storePlans({{u"2000", u"1", u"0101001", "10", 2, u"A1", u"LWG"},
                {u"2000", u"2", u"0101001", "5", 2, u"A2", u"LWG"},
                {u"2000", u"4", u"0101002", "8", 2, u"A3", u"GJ"}});
    // 0101002: received, never planned up to March.
    test::writeBalance(app, {2000, 3}, {{.code = "0101001", .cumInQty = "12"}, {.code = "0101002", .cumInQty = "2"}},
                       "2000YE3.DBF");
    // Of these rows the team analysis may count just the issue ("支") of team 2, which is 4. The
    // receipt of 40 and team 5's issue would show at once in the figure.
    test::writeFile(app, u"hzku", "2000hz3.dbf",
                    {{{"材料编号", "0101001"}, {"队伍编号", "2"}, {"收支", "支"}, {"累计数量", "4"}},
                     {{"材料编号", "0101001"}, {"队伍编号", "2"}, {"收支", "收"}, {"累计数量", "40"}},
                     {{"材料编号", "0101001"}, {"队伍编号", "5"}, {"收支", "支"}, {"累计数量", "1"}}});
    {
        Driver& dr = open(new plans::PlanAnalysisScreen(false));
        // Leaving the month is enough to compute here. Columns 4 to 6 are planned, received and
        // the difference: 15 − 12 = 3.
        dr.focus("yearBox").type("2000").leave().type("03").leave().settle();
        ASSERT_EQ(dr.rowCount("queryGrid"), 2);
        EXPECT_EQ(QStringList({dr.cell("queryGrid", 0, 4), dr.cell("queryGrid", 0, 5), dr.cell("queryGrid", 0, 6)}),
                  (QStringList{"15.000", "12.000", "3.000"}));
        // Enter and Tab in the last column go one row down.
        for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Tab}) {
            dr.clickCell("queryGrid", 0, 6).key(k).settle();
            EXPECT_EQ(dr.current("queryGrid").first, 1) << k;
        }
        // Small letters match the stored LWG, and the GJ line drops out.
        dr.focus("jmBox").type("lw").leave().settle();
        EXPECT_EQ(dr.rowCount("queryGrid"), 1);
        EXPECT_EQ(dr.focusedName(), "filterMode");
        // There is no balance file for April, so the message comes and the filtered March result
        // is kept.
        dr.focus("monthBox").type("4").leave().settle();
        EXPECT_EQ(dr.messageTexts().last(), "2000年4月材料汇总台帐不存在！！！");
        EXPECT_EQ(dr.rowCount("queryGrid"), 1); // the last result stays
        dr.click("结束").settle();
        // Computing and closing leave no rows in this stored table.
        EXPECT_EQ(stored(u"cljhclku").rowCount(), 0);
    }
    {
        // The first screen's driver is dropped before the second screen is shown. Each block has
        // its own dr, since a reference to the old driver must not be used after this.
        driver.reset();
        Driver& dr = open(new plans::PlanAnalysisScreen(true));
        dr.focus("yearBox").type("2000").leave().type("13").leave().settle();
        EXPECT_EQ(dr.focusedName(), "teamBox") << "a month of 13 is taken as typed";
        dr.type("2").leave().settle();
        EXPECT_EQ(dr.messageTexts().last(), "2000年13月队伍领料台帐不存在！！！");
        dr.focus("yearBox").type("2000").leave().type("3").leave().settle();
        // Still empty, because the attempt for month 13 gave no rows either; the team box has to
        // be left to compute.
        EXPECT_EQ(dr.rowCount("queryGrid"), 0); // the month alone computes nothing here
        dr.focus("teamBox").type("2").leave().settle();
        ASSERT_EQ(dr.rowCount("queryGrid"), 1);
        EXPECT_EQ(QStringList({dr.cell("queryGrid", 0, 4), dr.cell("queryGrid", 0, 5)}),
                  (QStringList{"15.000", "4.000"}));
    }
}

} // namespace
