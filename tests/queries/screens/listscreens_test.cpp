// SPDX-License-Identifier: GPL-3.0-or-later
// The trial balance, materials store, team usage and code list screens, driven as a clerk
// would over a small application folder.

#include "queries/screens/chartwindow.h"
#include "queries/screens/exportrun.h"
#include "queries/screens/listscreens.h"
#include "queries/screens/trialscreens.h"
#include "readback.h"
#include "shell/session.h"
#include "store/catalogue.h"
#include "support/driver.h"
#include "support/printers.h"
#include "support/seams.h"
#include "support/folder.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using tess::test::Driver;

namespace {

// Gives each test its own temporary application folder, filled by SetUp with code tables, two
// months of slips and one monthly summary, and sets the shared session to 2025/3. A test opens a
// screen with start(), acts on it through d() and reads the grid back with column(). Exported
// workbooks are not opened: their paths collect in opened.
class ListScreens : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::makeAppFolder(tmp.path());
        // Stored as 0201001, 0101002, 0101001, which is not code order. The code list test relies
        // on this to tell a sorted list from the stored one, and on 0201001 being record 0.
        test::writeTable(dir, u"kmdmku",
                         {{{"材料编号", "0201001"}, {"材料名称", "水泥"}, {"JM", "SN"}},
                          {{"材料编号", "0101002"}, {"材料名称", "螺纹钢"}, {"JM", "LWG"}},
                          {{"材料编号", "0101001"}, {"材料名称", "圆钢"}, {"JM", "YG"}}});
        // As text "10" sorts before "2". The team usage test expects 2, 3, 10, so the numbers must
        // not be compared as plain text.
        test::writeTable(dir, u"sgdwku",
                         {{{"队伍编号", "10"}, {"队伍名称", "第十施工队"}},
                          {{"队伍编号", "2"}, {"队伍名称", "第二施工队"}},
                          {{"队伍编号", "3"}, {"队伍名称", "机械化三队"}}});
        // Both names lie inside 东方建材公司, which the code list test types and which must find neither
        // of them.
        test::writeTable(
            dir, u"hysbmku",
            {{{"hysbh", "012"}, {"hysmc", "东方建材"}, {"hysjm", "DFJC"}}, {{"hysbh", "101"}, {"hysmc", "东方"}}});
        // March: 10 and 5 received at 3.2, 10 issued; a receipt and an issue a cent apart; an
        // adjustment line. April: the 5 issued.
        auto line = [](const char* slip, const char* code, const char* price, const char* dir, const char* qty,
                       const char* summary, const char* jm) {
            // Date, amount and team are the same for whatever line is made here, the April one
            // included. So the store query shows team 3's name on all its lines, and a filter on 5
            // March finds none.
            return test::Fields{
                {"日期", "2025-03-04"}, {"料单编号", slip}, {"材料编号", code}, {"单价", price}, {"收支", dir},
                {"数量", qty},          {"金额", "1.00"},   {"摘要", summary},  {"JM", jm},      {"队伍编号", "3"}};
        };
        // By material and price, 0101001 at 3.2 has 10 + 5 - 10 = 5 left, on the line with the
        // summary 3号购入. 0201001 came in at 3.20 and went out at 3.21, so the two do not meet, and
        // slip 000005 moves a quantity of 0. The unmatched lines are therefore those of 000001,
        // 000003 and 000004.
        test::writeFile(dir, u"wzku", "2025WZ3.dbf",
                        {line("000001", "0101001", "3.2", "收", "10", "购入", "YG"),
                         line("000001", "0101001", "3.2", "收", "5", "3号购入", "YG"),
                         line("000002", "0101001", "3.2", "支", "10", "领用", "YG"),
                         line("000003", "0201001", "3.20", "收", "10", "购入", "AB"),
                         line("000004", "0201001", "3.21", "支", "10", "领用", "AB"),
                         line("000005", "0101002", "0", "收", "0", "调价", "LWG")});
        // Takes out the 5 of 0101001 that March leaves over, at the same price, so a run over both
        // months finds that material balanced.
        test::writeFile(dir, u"wzku", "2025WZ4.dbf", {line("000009", "0101001", "3.2", "支", "5", "领用", "YG")});
        // Stored neither by code nor by team, so the order the team usage screen shows is its own.
        // Team 3's line is a receipt and the others are issues; the screen lists both kinds.
        test::writeFile(dir, u"hzku", "2025hz3.dbf",
                        {{{"材料编号", "0201001"}, {"队伍编号", "2"}, {"收支", "支"}, {"本月数量", "4"}},
                         {{"材料编号", "0101001"}, {"队伍编号", "10"}, {"收支", "支"}, {"本月数量", "1"}},
                         {{"材料编号", "0101001"}, {"队伍编号", "3"}, {"收支", "收"}, {"本月数量", "2"}},
                         {{"材料编号", "0101001"}, {"队伍编号", "2"}, {"收支", "支"}, {"本月数量", "2"}}});

        // The session is shared by all tests of the program, so the folder and period are set
        // again here for each one.
        shell::Session& g = shell::session();
        g.appDir = dir;
        g.vnf = "2025";
        g.vyf = "3";
        ASSERT_TRUE(g.saveVars());
        g.grant({});
        // Records the path instead of starting a program. The lambda captures the fixture, so it
        // must not be called after the test has ended.
        test::replaceForTest(queries::setWorkbookOpener, [this](const QString& path) {
            opened << path;
            return true;
        });
    }
    void TearDown() override {
        // A test may have closed its screen already. The QPointer is null once the screen is
        // destroyed, so nothing is closed through a dangling pointer.
        if (screen) screen->closeScreen();
        driver.reset();
        // Lets work queued by the closing run while the temporary folder still exists; the folder
        // goes with the fixture's members, after TearDown.
        tess::test::processEvents();
    }
    // Builds the screen from the arguments, opens it and then attaches a new Driver. Only the
    // latest screen is remembered for TearDown, so a test that needs a second one closes the first
    // itself.
    template <class S, class... A>
    S* start(A&&... args) {
        auto* s = new S(std::forward<A>(args)...);
        screen = s;
        s->open();
        driver = std::make_unique<Driver>(s);
        return s;
    }
    // Reads one column of the rows now shown, top to bottom. Trimming lets the padded text of
    // fixed-width fields compare equal to plain literals.
    QStringList column(int c) {
        QStringList out;
        for (int r = 0; r < d().rowCount("queryGrid"); ++r) out << d().cell("queryGrid", r, c).trimmed();
        return out;
    }
    QString title() { return d().find<QLabel>("titleLabel")->text(); }
    // Valid only after start(), since there is no Driver before it.
    Driver& d() { return *driver; }

    QTemporaryDir tmp;
    AppDir dir;
    QPointer<ui::Screen> screen;
    std::unique_ptr<Driver> driver;
    QStringList opened;
};

// Loads a bad month, then March, and applies one filter mode after another to March's three
// unmatched lines. The steps build on each other: each check also depends on what the step before
// left in the grid.
TEST_F(ListScreens, TrialByMonthListsTheUnbalancedLinesAndFiltersThem) {
    start<queries::TrialMonthScreen>();
    EXPECT_EQ(title(), "本月收支不平料单");
    // Leaving the year box puts the cursor in the month box, so the second text needs no focus()
    // of its own. The message repeats the month as typed, 05 and not 5.
    d().focus("yearBox").type("2025").leave().type("05").leave();
    EXPECT_EQ(d().messageTexts(), QStringList{"2025年05月物资库不存在!!!"});
    EXPECT_EQ(d().focusedName(), "yearBox");

    d().focus("monthBox").type("3").leave();
    EXPECT_EQ(title(), "2025 年3月不平料单");
    EXPECT_EQ(column(1), (QStringList{"000001", "000003", "000004"}))
        << "the 5 left, prices a cent apart, in sorted order";

    // Each mode replaces the filter before it; the guards leave it as it was.
    d().choose("filterMode", "材料简码");
    d().focus("jmBox").type("ab").leave();
    EXPECT_EQ(d().rowCount("queryGrid"), 0) << "letter case counts";
    d().focus("jmBox").type("AB").leave();
    EXPECT_EQ(column(1), (QStringList{"000003", "000004"}));
    d().choose("filterMode", "摘要中有××");
    d().focus("summaryBox").type("3号").leave();
    EXPECT_EQ(column(1), (QStringList{"000003", "000004"})) << "a text beginning with a digit sets nothing";
    d().focus("summaryBox").type("号").leave();
    EXPECT_EQ(column(1), QStringList{"000001"});
    d().choose("filterMode", "数量大于等于××小于等于××");
    // The three lines hold 5, 10 and 10, so they all stay only if both bounds are inclusive.
    d().focus("lowBox").type("5").leave().type("10").leave();
    EXPECT_EQ(d().rowCount("queryGrid"), 3) << "both ends kept";
    d().choose("filterMode", "自定义条件");
    // Return applies the condition. 3.2 and 3.20 are not above 3.2, but 3.21 is, which leaves slip
    // 000004.
    d().focus("conditionBox").type("单价 > 3.2").key(Qt::Key_Return);
    EXPECT_EQ(column(1), QStringList{"000004"});

    // A month outside 1 to 12 keeps the drop-down out: Tab goes there, the cursor comes back.
    d().focus("monthBox").type("13").leave().settle();
    EXPECT_EQ(d().focusedName(), "monthBox");
}

TEST_F(ListScreens, TrialByMonthSaysWhenTheMonthBalancesAndExportsWhatIsShown) {
    // June receives 4 and issues 4 of one material, so nothing is left to list.
    test::writeFile(dir, u"wzku", "2025WZ6.dbf",
                    {{{"料单编号", "1"}, {"材料编号", "0101001"}, {"收支", "收"}, {"数量", "4"}, {"金额", "1"}},
                     {{"料单编号", "2"}, {"材料编号", "0101001"}, {"收支", "支"}, {"数量", "4"}, {"金额", "1"}}});
    auto* s = start<queries::TrialMonthScreen>();
    // Runs the match directly, without going through the year and month boxes.
    s->match({2025, 3});
    d().click("exportButton");
    ASSERT_EQ(opened.size(), 1);
    const QJsonArray book = tess::test::readWorkbook(opened[0], {1, 2});
    // One header row and March's three unmatched lines.
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 4);
    EXPECT_EQ(tess::test::sheetRow(book, 0, 1)[7].toObject()["v"].toString(), "队伍名称");
    // The slip lines hold only the team number 3; the name in the sheet comes from the team table.
    EXPECT_EQ(tess::test::sheetRow(book, 0, 2)[7].toObject()["v"].toString().trimmed(), "机械化三队");

    d().focus("monthBox").type("6").leave();
    // The export has left messages of its own, so only the last one is compared.
    EXPECT_EQ(d().messageTexts().last(), "2025年6月料单收支平衡!!!");
    EXPECT_EQ(d().rowCount("queryGrid"), 0);
    d().focus("monthBox").type("13").leave().settle();
    EXPECT_EQ(d().focusedName(), "monthBox") << "Tab to the drop-down, which sends a bad month back";
}

// The mode "负库存" lists, in place of the unmatched lines, the first line of each material
// after which its stock is below nothing: February's closing plus the receipts so far.
TEST_F(ListScreens, TrialByMonthListsTheLinesThatTakeStockBelowNothing) {
    start<queries::TrialMonthScreen>();
    d().focus("yearBox").type("2025").leave().type("3").leave();
    d().choose("filterMode", "负库存");
    d().click("negativeStockButton");
    EXPECT_EQ(d().messageTexts().last(), "缺少2025年2月的材料总台帐（2025ye2.dbf），无法计算库存");

    // An opening stock of 0 for 0201001 and no record for 0101001. The missing record raises no
    // message.
    test::writeFile(dir, u"yeku", "2025ye2.dbf", {{{"材料编号", "0201001"}, {"BYJZSL", "0"}}});
    d().choose("filterMode", "负库存");
    // Space presses a focused push button, so this covers the keyboard way to the same action.
    d().focus("negativeStockButton").key(Qt::Key_Space);
    // 0201001: 10 in and 10 out; 0101001: 15 in, then 10 out. Nothing short.
    EXPECT_EQ(d().messageTexts().last(), "2025年3月没有负库存");
    EXPECT_EQ(d().rowCount("queryGrid"), 0);

    // Replaces March. From 0, the issue of 3 takes stock to -3 on slip 7, and the receipt of 9
    // then brings it to 6. Slip 7 is still listed, because stock is judged after each line and not
    // at the month's end.
    test::writeFile(dir, u"wzku", "2025WZ3.dbf",
                    {{{"日期", "2025-03-01"},
                      {"料单编号", "7"},
                      {"材料编号", "0201001"},
                      {"收支", "支"},
                      {"数量", "3"},
                      {"金额", "1"}},
                     {{"日期", "2025-03-02"},
                      {"料单编号", "8"},
                      {"材料编号", "0201001"},
                      {"收支", "收"},
                      {"数量", "9"},
                      {"金额", "1"}}});
    // The month is not entered again, so the button itself must read the new files.
    d().click("negativeStockButton");
    EXPECT_EQ(column(1), QStringList{"7"});
    EXPECT_EQ(title(), "2025 年3月负库存料单");
    // The figure counts materials, here only 0201001.
    EXPECT_EQ(d().find<QLabel>("filterPrompt")->text(), "负库存 1 种");
}

TEST_F(ListScreens, TrialOverAllSlipsCarriesMarchIntoApril) {
    // Opens without year and month boxes to fill in: the period is handed to the constructor
    // instead.
    auto* s = start<queries::TrialAllScreen>(nullptr, Period{2025, 6});
    s->matchAll(); // done once, when the screen is first shown
    EXPECT_EQ(title(), "收支不平衡料单清单");
    EXPECT_EQ(column(1), (QStringList{"000003", "000004"})) << "April's issue of 5 met March's receipt";
    // Only March and April have slip files in this folder, and the months without one are passed
    // over in silence.
    EXPECT_TRUE(d().messageTexts().isEmpty());
    // Holds if the box does not exist or is hidden; find() is reached only when has() is true.
    EXPECT_FALSE(d().has("yearBox") && d().find("yearBox")->isVisible());
}

TEST_F(ListScreens, StoreQueryShowsTheMonthAsStoredAndFilters) {
    start<queries::StoreQueryScreen>();
    EXPECT_EQ(title(), "物资材料库查询");
    // April is loaded first, so the later check on March also shows that a new month replaces the
    // lines of the last.
    d().focus("yearBox").type("2025").leave().type("4").leave();
    EXPECT_EQ(title(), "2025 年4月物资库查询");
    d().focus("monthBox").type("3").leave();
    EXPECT_EQ(column(1), (QStringList{"000001", "000001", "000002", "000003", "000004", "000005"})) << "stored order";
    // A list of six copies of the name, one for each line.
    EXPECT_EQ(column(7), (QStringList(6, "机械化三队")));
    d().focus("monthBox").type("7").leave();
    EXPECT_EQ(d().messageTexts(), QStringList{"2025年7月物资库不存在!!!"});
    EXPECT_EQ(d().rowCount("queryGrid"), 6) << "the lines stay";
    d().clickCell("queryGrid", 0, 13).key(Qt::Key_Return).settle();
    EXPECT_EQ(d().current("queryGrid"), std::make_pair(1, 0)) << "Enter in the issuer goes on to the next line";

    // No full-stop rule here: "5。5" is no 5.5, the number ends before the "。".
    d().choose("filterMode", "数量等于××");
    d().focus("quantityBox").type(QStringLiteral("5。5")).leave();
    EXPECT_EQ(d().find<QLineEdit>("quantityBox")->text(), "5。5");
    // The text is read as 5, the quantity of the second line of slip 000001 and of no other line.
    EXPECT_EQ(column(1), QStringList{"000001"});

    d().choose("filterMode", "材料编号等于××");
    d().focus("codeBox").type("0101").leave();
    // The code is matched from its start although the mode says 等于: 0101 keeps three lines of
    // 0101001 and one of 0101002.
    EXPECT_EQ(d().rowCount("queryGrid"), 4);
    d().choose("filterMode", "料单日期");
    auto* cal = d().find<QCalendarWidget>("calendar");
    ASSERT_TRUE(cal && cal->isVisible());
    // The signal is emitted directly in place of a mouse click on a day. All the lines are dated 4
    // March, so the 5th leaves none.
    emit cal->clicked(QDate(2025, 3, 5));
    tess::test::processEvents();
    EXPECT_EQ(d().rowCount("queryGrid"), 0);
    EXPECT_FALSE(cal->isVisible());

    d().focus("monthBox").type("13").leave().settle();
    EXPECT_EQ(d().focusedName(), "monthBox") << "Tab to the drop-down, which sends a bad month back";
}

// The store query's 料单日期 calendar opens on today; a month loaded brings its days (today's
// when today falls in it).
TEST_F(ListScreens, StoreQueryCalendarOpensOnTodayAndFollowsTheMonthLoaded) {
    start<queries::StoreQueryScreen>();
    auto* cal = d().find<QCalendarWidget>("calendar");
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->selectedDate(), QDate::currentDate()) << "not the working period 2025/3";
    d().focus("yearBox").type("2025").leave().type("4").leave();
    // Compares the page the calendar shows, which is separate from the day selected in it.
    EXPECT_EQ(std::pair(cal->yearShown(), cal->monthShown()), std::pair(2025, 4));
    const QDate today = QDate::currentDate();
    d().focus("yearBox").type(QString::number(today.year())).leave().type(QString::number(today.month())).leave();
    EXPECT_EQ(cal->selectedDate(), today);
}

// Leaving a 累计金额 cell (the last column) takes the cursor down a row.
TEST_F(ListScreens, TeamUsageGoesDownARowFromTheLastColumn) {
    start<queries::TeamUsageScreen>();
    d().focus("yearBox").type("2025").leave().type("3").leave();
    // The steps below use rows 1 to 3, so all four lines must be there.
    ASSERT_EQ(d().rowCount("queryGrid"), 4);
    d().clickCell("queryGrid", 1, 11).key(Qt::Key_Tab).settle();
    EXPECT_EQ(d().current("queryGrid"), std::make_pair(2, 0));
    d().clickCell("queryGrid", 2, 11).key(Qt::Key_Return).settle();
    EXPECT_EQ(d().current("queryGrid"), std::make_pair(3, 0));
}

// Follows one month through sorting, the two filter boxes, row colours, an edit and an export, and
// then loads it again to show that the edit was not stored.
TEST_F(ListScreens, TeamUsageOrdersFiltersColoursAndExports) {
    start<queries::TeamUsageScreen>();
    d().focus("yearBox").type("2025").leave().type("13").leave();
    EXPECT_EQ(d().messageTexts(), QStringList{"本月没有进行汇总!"});
    d().focus("monthBox").type("3").leave();
    EXPECT_EQ(title(), "2025 年 3 月队伍领料情况一览表");
    // Sorted by material code and then by team number: 2, 3, 10 under 0101001, then 2 under
    // 0201001.
    EXPECT_EQ(column(0), (QStringList{"第二施工队", "机械化三队", "第十施工队", "第二施工队"}));
    EXPECT_EQ(column(1), (QStringList{"0101001", "0101001", "0101001", "0201001"}));

    // The number typed selects the team, and the title shows its name from the team table.
    d().focus("teamBox").type("3").leave();
    EXPECT_EQ(title(), "2025 年 3月机械化三队领料情况一览表");
    EXPECT_EQ(column(1), QStringList{"0101001"});
    // The two boxes filter together, so the team is emptied before a code is tried alone.
    d().focus("teamBox").type("").leave();
    d().focus("codeBox").type("02").leave();
    EXPECT_EQ(column(0), QStringList{"第二施工队"});
    EXPECT_EQ(title(), "2025 年 3月领料情况一览表");

    // Brings all the lines back, since the colour check needs two rows next to each other.
    d().focus("codeBox").type("").leave();
    d().choose("rowStyle", "隔行方式");
    EXPECT_EQ(d().cellData("queryGrid", 0, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 150, 255));
    EXPECT_EQ(d().cellData("queryGrid", 1, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 50));

    // A figure typed over reaches the export and never the month's file.
    d().focus("codeBox").type("0101").leave();
    // Row 0 is team 2's line with a quantity of 2. The filter on 0101 leaves three lines, which
    // with the header make the 4 rows checked in the workbook.
    d().clickCell("queryGrid", 0, 6).type("9.5").key(Qt::Key_Return).settle();
    EXPECT_EQ(d().cell("queryGrid", 0, 6), "9.500");
    d().click("exportButton");
    ASSERT_EQ(opened.size(), 1);
    const QJsonArray book = tess::test::readWorkbook(opened[0], {2});
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 4);
    EXPECT_EQ(tess::test::sheetRow(book, 0, 2)[0].toObject()["v"].toString().trimmed(), "第二施工队");
    EXPECT_EQ(tess::test::sheetRow(book, 0, 2)[6].toObject()["v"].toDouble(), 9.5);
    d().focus("monthBox").type("3").leave();
    EXPECT_EQ(d().cell("queryGrid", 0, 6), "2.000") << "the month loaded again";
}

TEST_F(ListScreens, TeamUsageOpensTheChartsOfTheMonthOrOfTheTeamTyped) {
    start<queries::TeamUsageScreen>();
    d().focus("yearBox").type("2025").leave().type("3").leave();
    // Each case gives the texts for the two boxes and the chart expected from them. A team
    // together with a class such as 0101 gives that team's monthly chart; otherwise the month's
    // chart of all teams opens, with an empty prefix.
    struct {
        const char* team;
        const char* code;
        queries::ChartKind kind;
        const char* prefix;
        const char* title;
    } cases[] = {
        {"", "", queries::ChartKind::TeamIssues, "", "2025年3月各施工队伍领料金额"},
        {"2", "0101", queries::ChartKind::TeamMonthly, "0101", "2025年第二施工队0101类材料各月领料金额"},
        {"", "0101001", queries::ChartKind::TeamIssues, "", "2025年3月各施工队伍领料金额"}, // not a class
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Both boxes are typed in every round, empty texts included, because they keep what the
        // round before left in them.
        d().focus("teamBox").type(c.team).leave();
        d().focus("codeBox").type(c.code).leave();
        d().click("chartsButton").settle();
        auto* w = d().find<queries::ChartWindow>("chartWindow");
        ASSERT_TRUE(w);
        EXPECT_EQ(w->request().kind, c.kind);
        EXPECT_EQ(w->request().month, 3);
        EXPECT_EQ(w->request().prefix, c.prefix);
        EXPECT_EQ(w->panel()->data().title, c.title);
        // Removed so that the next round finds its own window under the same name and not this
        // one.
        delete w;
    }
}

// Takes the materials, teams and suppliers lists in turn. They are one screen class, set up by the
// entry of codeListSpecs() it is given.
TEST_F(ListScreens, CodeListsSearchByTheirBoxes) {
    start<queries::CodeListScreen>(queries::codeListSpecs()[0]);
    EXPECT_EQ(title(), "材料编号查询");
    EXPECT_EQ(d().find<QLabel>("filterPrompt")->text(), "简  码");
    EXPECT_EQ(column(0), (QStringList{"0101001", "0101002", "0201001"})) << "code order";
    // Found in YG and LWG but not in SN.
    d().focus("jmBox").type("g").leave();
    EXPECT_EQ(column(0), (QStringList{"0101001", "0101002"})) << "lower case finds upper, any part";
    EXPECT_EQ(d().focusedName(), "filterMode");
    d().choose("filterMode", "材料编号");
    EXPECT_EQ(d().find<QLabel>("filterPrompt")->text(), "材料编号");
    // Codes are searched from the start, unlike short codes: 0101002 also contains 02, near its
    // end, and is not found.
    d().focus("codeBox").type("02").leave();
    EXPECT_EQ(column(0), QStringList{"0201001"});
    d().focus("codeBox").type("").leave();
    EXPECT_EQ(column(0), QStringList{"0201001"}) << "an empty box leaves the filter";
    EXPECT_EQ(d().focusedName(), "filterMode") << "and the cursor goes back to the drop-down";
    d().click("exportButton");
    ASSERT_EQ(opened.size(), 1);
    const QJsonArray book = tess::test::readWorkbook(opened[0], {1, 2});
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 2);
    EXPECT_EQ(tess::test::sheetRow(book, 0, 1)[3].toObject()["v"].toString(), "单    位");
    // What is typed into the material list is in the code table at once.
    d().clickCell("queryGrid", 0, 1).type("硅酸盐水泥").key(Qt::Key_Return).settle();
    QString e;
    // Opened while the screen is still open, so the change cannot have waited for the closing.
    auto kmdmku = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::ReadOnly, &e);
    ASSERT_TRUE(kmdmku) << e.toStdString();
    EXPECT_EQ(kmdmku->trimmed(0, u"材料名称"), "硅酸盐水泥") << "the row of 0201001, stored first";
    EXPECT_EQ(kmdmku->trimmed(1, u"材料名称"), "螺纹钢");
    // Closed here because start() overwrites the remembered screen, and TearDown closes only the
    // last one.
    screen->closeScreen();
    tess::test::processEvents();

    start<queries::CodeListScreen>(queries::codeListSpecs()[1]);
    EXPECT_EQ(title(), "施工单位信息查询");
    d().focus("numberBox").type("44").leave();
    EXPECT_EQ(d().rowCount("queryGrid"), 0);
    screen->closeScreen();
    tess::test::processEvents();

    start<queries::CodeListScreen>(queries::codeListSpecs()[2]);
    d().choose("filterMode", "供应商编号");
    // The prompt reads 编码 where the mode reads 编号, so it is not a copy of the mode's text.
    EXPECT_EQ(d().find<QLabel>("filterPrompt")->text(), "供应商编码");
    d().choose("filterMode", "供应商名称");
    d().focus("nameBox").type("东方建材公司").leave();
    EXPECT_EQ(d().rowCount("queryGrid"), 0);
}

} // namespace
