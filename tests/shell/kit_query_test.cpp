// SPDX-License-Identifier: GPL-3.0-or-later
// The query screen, its filter bar and row colouring, and the pick list, over small tables.

#include "shell/session.h"
#include "store/table.h"
#include "support/driver.h"
#include "ui/picklist.h"
#include "ui/queryscreen.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

using tess::Decimal;
using tess::FieldType;
using tess::RowPredicate;
using tess::Table;
using tess::test::Driver;
using tess::ui::Column;
using tess::ui::FilterBar;

namespace {

// Ledger-like lines: 材料编号, JM, 数量, 日期.
Table ledger() {
    // Fields are read by index further down: 0 is the code, 1 the short code, 2 the quantity and 3
    // the date. The filter predicates in SetUp rely on this order.
    Table t({{"材料编号", FieldType::Char, 7},
             {"JM", FieldType::Char, 6},
             {"数量", FieldType::Numeric, 10, 2},
             {"日期", FieldType::Date, 8}});
    struct Row {
        const char* code;
        const char* jm;
        // Quantity in hundredths, so 1250 is stored as 12.50 through Decimal(1250, 2).
        int qty100;
        QDate day;
    };
    // The values sit on the edges the filters are tried at. 20.00 and 20.01 lie on either side of
    // an upper bound of 20, "GJ" occurs both alone and inside "XGJ", two lines share 3-9, and the
    // last line has no short code.
    const Row rows[] = {
        {"0101001", "YG", 1000, {2005, 3, 1}}, {"0101002", "XGJ", 1250, {2005, 3, 2}},
        {"0102001", "SN", 2000, {2005, 3, 2}}, {"0201001", "GJ", 2001, {2005, 3, 9}},
        {"0301001", "", 500, {2005, 3, 9}},
    };
    for (const auto& r : rows) {
        // appendBlank gives the index of the new row, and the setters below fill that row field by
        // field.
        const int i = t.appendBlank();
        t.setText(i, 0, QString::fromUtf8(r.code), nullptr);
        t.setText(i, 1, QString::fromUtf8(r.jm), nullptr);
        t.setNumber(i, 2, Decimal(r.qty100, 2), nullptr);
        t.setDate(i, 3, r.day, nullptr);
    }
    return t;
}

// The value of a typed text: the number it begins with, 0 when none.
Decimal valueOf(const QString& text) {
    const QString t = text.trimmed();
    int n = 0;
    // Takes the longest prefix that looks like a number: digits, a point if none was taken before
    // it, and a minus only at the very start. "12.5.3" stops at the second point and gives 12.5,
    // while "abc" stops at once.
    while (n < t.size() && (t[n].isDigit() || (t[n] == '.' && !t.left(n).contains('.')) || (n == 0 && t[n] == '-')))
        ++n;
    // An empty or unparsable prefix becomes zero instead of an error, so callers cannot tell
    // "nothing typed" from a typed 0.
    return Decimal::parse(t.left(n).toStdString()).value_or(Decimal());
}

// Opens a query screen with five filter modes over the ledger for each test. The modes cover the
// kinds of answer a filter can give: a predicate replaces the rows shown, and std::nullopt leaves
// them as they were. Tests work the screen by object name through the Driver and read the result
// back from the grid.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        tess::shell::session().grant({});
        auto* s = new tess::ui::QueryScreen("明细帐查询");
        // The QPointer is set at once, so TearDown can tell whether a test has already closed the
        // screen.
        screen = s;
        s->setTitle("物资材料购消明细帐");
        // The grid is given the address of the fixture's table, so the table has to outlive the
        // screen. The columns follow the field order, which makes a view column the same number as
        // its field.
        grid = s->setGrid(&table, {Column("材料编号", "材料编号"), Column("简码", "JM"), Column("数量", "数量"),
                                   Column("日期", "日期")});
        FilterBar* bar = s->filterBar();
        // The order in which modes are added is the order of the drop-down, and the arrow-key test
        // counts its steps by it.
        bar->addTextMode("材料简码", "简    码", "jmBox", [](const QString& text) -> FilterBar::Filter {
            const QString key = text.trimmed().toUpper();
            // An empty key still returns a predicate, one that refuses each row. Clearing this box
            // therefore empties the grid, unlike the code mode below, which would keep the former
            // rows.
            return RowPredicate(
                [key](const Table& t, int r) { return !key.isEmpty() && t.trimmed(r, 1).toUpper().contains(key); });
        });
        bar->addTextMode(
            "材料编号等于××", "请输材料编号", "codeBox",
            [](const QString& text) -> FilterBar::Filter {
                // The number serves just for this test; the match below uses the text, so leading
                // zeros count. "000" is zero and sets nothing, while "0101" has the value 101 and
                // passes.
                if (valueOf(text).isZero()) return std::nullopt; // the guard: nothing set
                const QString key = text.trimmed();
                // Despite the mode's caption this compares beginnings: "0101" finds both 0101001
                // and 0101002.
                return RowPredicate([key](const Table& t, int r) { return t.trimmed(r, 0).startsWith(key); });
            },
            {.maxLength = 7});
        bar->addRangeMode("数量大于等于××小于等于××", "数量大于", "lowBox", "highBox",
                          [](const QString& lo, const QString& hi) -> FilterBar::Filter {
                              // A blank bound counts as 0, so a blank upper box lets through only
                              // quantities of zero or less. valueOf knows the point but not the
                              // Chinese full stop, which is why the mode asks for fullStopIsPoint.
                              const Decimal a = valueOf(lo), b = valueOf(hi);
                              return RowPredicate(
                                  [a, b](const Table& t, int r) { return t.number(r, 2) >= a && t.number(r, 2) <= b; });
                          },
                          {.fullStopIsPoint = true});
        bar->addDateMode("日期", "选择日期", "calendar", [](const QDate& day) -> FilterBar::Filter {
            return RowPredicate([day](const Table& t, int r) { return t.date(r, 3) == day; });
        });
        // The one mode that compares the whole code, and the one that waits for Enter: leaving the
        // box applies nothing.
        bar->addTextMode("自定义条件", "自定义条件", "conditionBox",
                         [](const QString& text) -> FilterBar::Filter {
                             const QString key = text.trimmed();
                             return RowPredicate([key](const Table& t, int r) { return t.trimmed(r, 0) == key; });
                         },
                         {.maxLength = 100, .onEnterOnly = true});
        s->addRowStyleBox(tess::ui::RowStyleBox::WithGreyDeleted);
        s->open();
        driver = std::make_unique<Driver>(s);
    }
    // A test that pressed 结束 has already destroyed the screen, and the pointer is then null.
    // Events left over from closing are run here, while the table is still alive.
    void TearDown() override {
        if (screen) screen->closeScreen();
        driver.reset();
        tess::test::processEvents();
    }

    // Codes in the order they stand on the screen, so a comparison checks the order of the rows as
    // well as which ones are shown.
    QStringList shownCodes() {
        QStringList out;
        for (int r = 0; r < d().rowCount("queryGrid"); ++r) out << d().cell("queryGrid", r, 0);
        return out;
    }
    // The names come out in the fixed order of this list, not in screen order. A mode added in
    // SetUp needs its box added here too, or the tests will not notice it showing at the wrong
    // time.
    QStringList visibleBoxes() {
        QStringList out;
        for (const char* n : {"jmBox", "codeBox", "lowBox", "highBox", "calendar", "conditionBox"})
            if (d().find(n)->isVisible()) out << n;
        return out;
    }
    // The row is a position on the screen, not a table row. A cell without a background gives a
    // default brush, whose colour is black, so the absence of colouring has to be checked on the
    // QVariant itself.
    QColor background(int viewRow, int col) {
        return d().cellData("queryGrid", viewRow, col, Qt::BackgroundRole).value<QBrush>().color();
    }
    Driver& d() { return *driver; }

    // Declared before the other members, hence destroyed after them.
    Table table = ledger();
    // Turns null when the screen is destroyed, which is how the tests see that it has closed.
    QPointer<tess::ui::QueryScreen> screen;
    tess::ui::TableGrid* grid = nullptr;
    std::unique_ptr<Driver> driver;
};

TEST_F(QueryTest, OpensWithTheCursorInTheFilterNeverOnTheExportButton) {
    QWidget* f = d().focused();
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->objectName(), "exportButton");
    // Asks whether the cursor is somewhere inside the bar, so the check does not depend on which
    // of its widgets comes first.
    EXPECT_TRUE(screen->filterBar()->isAncestorOf(f)) << f->objectName().toStdString();
}

TEST_F(QueryTest, EachFilterModeShowsExactlyItsOwnBoxes) {
    EXPECT_EQ(visibleBoxes(), QStringList{"jmBox"});
    EXPECT_EQ(d().find<QLabel>("filterPrompt")->text(), "简    码");
    EXPECT_EQ(d().find<QComboBox>("filterMode")->toolTip(), "改变显示方式");

    // Choosing a mode also moves the cursor into its first box, which lets the tests type straight
    // after choose().
    d().choose("filterMode", "数量大于等于××小于等于××");
    EXPECT_EQ(visibleBoxes(), (QStringList{"lowBox", "highBox"}));
    EXPECT_TRUE(d().find("rangeLabel")->isVisible());
    EXPECT_EQ(d().find<QLabel>("filterPrompt")->text(), "数量大于");
    EXPECT_EQ(d().focusedName(), "lowBox");

    d().choose("filterMode", "日期");
    EXPECT_EQ(visibleBoxes(), QStringList{"calendar"});
    EXPECT_FALSE(d().find("rangeLabel")->isVisible());
    d().choose("filterMode", "材料编号等于××");
    EXPECT_EQ(visibleBoxes(), QStringList{"codeBox"});
    EXPECT_EQ(d().focusedName(), "codeBox");
}

TEST_F(QueryTest, EachFilterReplacesThePreviousOne) {
    // Leaving the box is what applies the filter; the cursor then goes to the first row of the
    // grid.
    d().choose("filterMode", "材料编号等于××").type("0101").leave();
    EXPECT_EQ(shownCodes(), (QStringList{"0101001", "0101002"}));
    EXPECT_EQ(d().focusedName(), "queryGrid");
    EXPECT_EQ(grid->currentRow(), 0);

    // A guard that is not met leaves the filter as it was.
    d().focus("codeBox").type("000").leave();
    EXPECT_EQ(shownCodes(), (QStringList{"0101001", "0101002"}));

    // The short-code filter does not narrow the code filter further: it replaces it.
    d().choose("filterMode", "材料简码").type("gj").leave();
    // 0201001 does not begin with 0101, so its presence shows that the code filter is gone. The
    // typed "gj" is put in capitals before it is compared and matches both XGJ and GJ.
    EXPECT_EQ(shownCodes(), (QStringList{"0101002", "0201001"}));
    d().focus("jmBox").type("").leave();
    EXPECT_TRUE(shownCodes().isEmpty());

    d().choose("filterMode", "数量大于等于××小于等于××");
    // Leaving the low box puts the cursor in the high box, so the second type() needs no focus()
    // of its own.
    d().type("10").leave().type("20").leave();
    // 10.00 and 20.00 lie on the bounds and stay; 20.01 is one hundredth too large.
    EXPECT_EQ(shownCodes(), (QStringList{"0101001", "0101002", "0102001"})); // both ends kept
    d().focus("lowBox").type("12。5").leave().type("12.5").leave();
    EXPECT_EQ(shownCodes(), QStringList{"0101002"});
    // shownRows gives table rows, counted from 0: code 0101002 is row 1 of the table although it
    // is row 0 on the screen.
    EXPECT_EQ(grid->shownRows(), std::vector<int>{1});
}

TEST_F(QueryTest, CalendarAndEnterOnlyModes) {
    d().choose("filterMode", "日期");
    auto* cal = d().find<QCalendarWidget>("calendar");
    // The signal is emitted directly, standing in for a mouse click on the day; settle() comes
    // before the grid is read.
    emit cal->clicked(QDate(2005, 3, 9));
    d().settle();
    EXPECT_EQ(shownCodes(), (QStringList{"0201001", "0301001"}));
    EXPECT_FALSE(cal->isVisible());
    EXPECT_EQ(d().focusedName(), "queryGrid");

    d().choose("filterMode", "自定义条件").type("0102001").leave();
    // These are still the two lines of 3-9 from the calendar, though the box now holds a code that
    // would match another line.
    EXPECT_EQ(shownCodes(), (QStringList{"0201001", "0301001"})); // leaving sets nothing
    d().focus("conditionBox").key(Qt::Key_Return);
    EXPECT_EQ(shownCodes(), QStringList{"0102001"});
}

// The arrows on the closed drop-down move within its list and leave the cursor there, so
// every mode can be reached; Enter or Tab then enters the shown mode's box.
TEST_F(QueryTest, ArrowsOnTheFilterDropDownStayInItAndEnterOrTabEntersTheBox) {
    d().focus("filterMode");
    // Two steps from the first mode, 材料简码, pass the code mode and reach the range mode.
    d().key(Qt::Key_Down).key(Qt::Key_Down);
    EXPECT_EQ(d().focusedName(), "filterMode");
    EXPECT_EQ(d().find<QComboBox>("filterMode")->currentText(), "数量大于等于××小于等于××");
    EXPECT_EQ(visibleBoxes(), (QStringList{"lowBox", "highBox"})) << "the mode shows as the arrows pass";
    d().key(Qt::Key_Return);
    EXPECT_EQ(d().focusedName(), "lowBox");
    // From the range mode two more steps pass 日期 and end on the last mode; the Up below goes back
    // to 日期.
    d().focus("filterMode").key(Qt::Key_Down).key(Qt::Key_Down);
    EXPECT_EQ(d().find<QComboBox>("filterMode")->currentText(), "自定义条件");
    d().key(Qt::Key_Up);
    EXPECT_EQ(visibleBoxes(), QStringList{"calendar"});
    EXPECT_EQ(d().focusedName(), "filterMode");
    d().focus("filterMode").key(Qt::Key_Down).key(Qt::Key_Tab);
    EXPECT_EQ(d().focusedName(), "conditionBox");
}

// The calendar of a date mode by keyboard: arrows move the day, Enter filters on it as a click
// does, Esc puts the calendar away and the cursor back on the drop-down.
TEST_F(QueryTest, TheCalendarChoosesWithEnterAndClosesWithEsc) {
    d().choose("filterMode", "日期");
    auto* cal = d().find<QCalendarWidget>("calendar");
    // Fixes the starting day, since the calendar would otherwise begin at today's date and the
    // arrow steps would end elsewhere.
    cal->setSelectedDate(QDate(2005, 3, 2));
    // The focus may be on a widget inside the calendar, so the test asks for an ancestor and not
    // for the calendar itself.
    ASSERT_TRUE(cal->isAncestorOf(d().focused())) << "the calendar has the cursor";
    d().key(Qt::Key_Right).key(Qt::Key_Down).key(Qt::Key_Left); // 3-2 → 3-3 → 3-10 → 3-9
    d().key(Qt::Key_Return);
    EXPECT_EQ(shownCodes(), (QStringList{"0201001", "0301001"}));
    EXPECT_FALSE(cal->isVisible());
    EXPECT_EQ(d().focusedName(), "queryGrid");

    // Enter on the drop-down brings the calendar back after its choice hid it.
    d().focus("filterMode").key(Qt::Key_Return);
    ASSERT_TRUE(cal->isVisible());
    ASSERT_TRUE(cal->isAncestorOf(d().focused()));
    d().key(Qt::Key_Escape);
    EXPECT_FALSE(cal->isVisible());
    EXPECT_EQ(d().focusedName(), "filterMode");
    EXPECT_EQ(shownCodes(), (QStringList{"0201001", "0301001"})) << "Esc sets no filter";
}

// The foot of the screen counts the rows shown and totals the amount column over them.
TEST_F(QueryTest, TheFootCountsAndTotalsWhatTheFilterShows) {
    auto* foot = d().find<QLabel>("shownTotals");
    EXPECT_EQ(foot->text(), "共 5 条") << "no amount column here: the count alone";
    d().focus("jmBox").type("gj").leave();
    EXPECT_EQ(foot->text(), "共 2 条");

    Table pays({{"hysbh", FieldType::Char, 3}, {"fkje", FieldType::Numeric, 12, 2}});
    // Amounts in hundredths, one of them negative: 10.50 + 200.00 - 0.30 makes 210.20. For 001
    // alone it is 10.50 - 0.30 = 10.20, so the total must be taken again when the filter changes.
    for (const auto& [who, cents] : {std::pair{"001", 1050}, {"002", 20000}, {"001", -30}}) {
        const int r = pays.appendBlank();
        pays.setText(r, 0, QString::fromUtf8(who), nullptr);
        pays.setNumber(r, 1, Decimal(cents, 2), nullptr);
    }
    auto* s = new tess::ui::QueryScreen("支付情况查询");
    // amount() marks the column to be totalled; the ledger's quantity column is not marked, which
    // is why its foot shows a count alone.
    s->setGrid(&pays, {Column("供应商编号", "hysbh"), Column("付款金额", "fkje").amount()});
    s->filterBar()->addTextMode("供应商编号", "供应商编号", "whoBox", [](const QString& text) -> FilterBar::Filter {
        return RowPredicate([key = text.trimmed()](const Table& t, int r) { return t.trimmed(r, 0) == key; });
    });
    s->open();
    {
        // The inner block ends this Driver before its screen is closed.
        Driver other(s);
        EXPECT_EQ(other.find<QLabel>("shownTotals")->text(), "共 3 条　付款金额合计 210.20");
        other.focus("whoBox").type("001").leave();
        EXPECT_EQ(other.find<QLabel>("shownTotals")->text(), "共 2 条　付款金额合计 10.20");
    }
    // The screen reads the local table pays, so it has to be closed before the test returns.
    s->closeScreen();
    tess::test::processEvents();
}

TEST_F(QueryTest, RowColouringFollowsTheRecordNumberNotTheScreenPosition) {
    const QColor green(0, 255, 50), pink(255, 150, 255), red(255, 50, 0), mint(0, 255, 100);
    // Table row 2 is record 3, because records are counted from 1. The mark matters only to the
    // grey style further down.
    table.setDeleted(2, true);
    d().choose("rowStyle", "隔行方式");
    EXPECT_EQ(background(0, 0), pink);  // record 1
    EXPECT_EQ(background(1, 0), green); // record 2
    EXPECT_EQ(background(1, 3), green); // every column alike

    d().choose("rowStyle", "行列区分方式");
    // In the cells checked, red falls where record and column number add up to an even number (2 +
    // 2, 1 + 1) and mint where the sum is odd (2 + 1).
    EXPECT_EQ(background(1, 1), red);  // record 2, column 2
    EXPECT_EQ(background(1, 0), mint); // record 2, column 1
    EXPECT_EQ(background(0, 0), red);  // record 1, column 1

    // Under a filter two rows next to each other keep their records' colours.
    d().choose("filterMode", "材料编号等于××").type("01").leave();
    d().choose("rowStyle", "隔行方式");
    EXPECT_EQ(background(1, 0), green); // record 2
    EXPECT_EQ(background(2, 0), pink);  // record 3

    d().choose("rowStyle", "灰色显示删除方式");
    // The filter 01 is still set and shows table rows 0 to 2, so view row 2 is the deleted record.
    // The row stays visible and only its background turns grey; the text remains black.
    EXPECT_EQ(background(2, 0), QColor(100, 100, 100));
    EXPECT_EQ(background(0, 0), QColor(255, 255, 150));
    EXPECT_EQ(d().cellData("queryGrid", 2, 0, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));

    d().choose("rowStyle", "默认方式");
    // The default style gives no brush at all, which background() could not tell from black.
    EXPECT_FALSE(d().cellData("queryGrid", 0, 0, Qt::BackgroundRole).isValid());
}

TEST_F(QueryTest, ExportSignalsAndEndClosesTheScreen) {
    QSignalSpy exports(screen.data(), &tess::ui::QueryScreen::exportRequested);
    d().click("导出到EXCEL");
    EXPECT_EQ(exports.count(), 1);
    // The flag is still on after an export, as the screen stays open; closing it with 结束 turns the
    // flag off.
    EXPECT_TRUE(tess::shell::session().a[11]);
    d().click("结束");
    EXPECT_FALSE(screen);
    EXPECT_FALSE(tess::shell::session().a[11]);
}

TEST_F(QueryTest, FrozenColumnsStayInViewWhenTheGridScrollsSideways) {
    grid->setFrozenColumns(2);
    // Four columns of 400 make 1600 pixels, meant to be wider than the view so there is something
    // to scroll. The two frozen ones account for the 800 expected of the overlay.
    for (int c = 0; c < 4; ++c) grid->setColumnWidth(c, 400);
    d().settle();
    // The frozen part is a second table view laid over the grid; it hides the columns from the
    // third onwards.
    auto* frozen = grid->findChild<QTableView*>("frozenColumns");
    ASSERT_NE(frozen, nullptr);
    EXPECT_FALSE(frozen->isColumnHidden(1));
    EXPECT_TRUE(frozen->isColumnHidden(2));
    EXPECT_EQ(frozen->width(), 800);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    d().settle();
    // Proves that the grid really scrolled; without that, the overlay's position of 0 would say
    // nothing.
    EXPECT_GT(grid->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(frozen->columnViewportPosition(0), 0); // the overlay does not scroll
    // Both views move together up and down, and share the cursor.
    grid->setCurrent(3, 3);
    // Column 3 is hidden in the overlay, yet its current row must follow the grid's.
    EXPECT_EQ(frozen->currentIndex().row(), 3);
}

// --- pick list

class PickListTest : public ::testing::Test {
protected:
    void SetUp() override {
        materials =
            Table({{"材料编号", FieldType::Char, 7}, {"材料名称", FieldType::Char, 20}, {"JM", FieldType::Char, 6}});
        const char* rows[][3] = {{"0101001", "圆钢", "YG"},
                                 {"0101002", "螺纹钢", "XGJ"},
                                 {"0201001", "钢筋", "GJ"},
                                 {"0301001", "水泥", "SN"}};
        for (auto& r : rows) {
            const int i = materials.appendBlank();
            for (int f = 0; f < 3; ++f) materials.setText(i, f, QString::fromUtf8(r[f]), nullptr);
        }
        caller = std::make_unique<QWidget>();
        caller->resize(800, 600);
        tess::shell::session().grant({});
        // Locked before the copy in flags is taken, so the tests can compare against it and see
        // that neither an open list nor a finished pick changes the session.
        tess::shell::session().lockAll();
        flags = tess::shell::session().a;
        // Built on the caller and not on the list: a pick destroys the list during a test, while
        // the caller lives until TearDown.
        driver = std::make_unique<Driver>(caller.get());

        list = new tess::ui::PickList("材料编号帮助", "材料编号查询", &materials,
                                      {Column("材料编号", "材料编号"), Column("材料名称", "材料名称")}, caller.get());
        FilterBar* bar = list->filterBar();
        bar->addTextMode("简   码", "输入材料简码", "jmBox", [](const QString& text) -> FilterBar::Filter {
            const QString key = text.trimmed().toUpper();
            // As in the query screen, an empty short code matches no row.
            return RowPredicate(
                [key](const Table& t, int r) { return !key.isEmpty() && t.trimmed(r, 2).toUpper().contains(key); });
        });
        bar->addTextMode("材料名称", "输入材料名称", "nameBox", [](const QString& text) -> FilterBar::Filter {
            const QString key = text.trimmed();
            // An empty name sets nothing, so the rows of the previous search stay.
            if (key.isEmpty()) return std::nullopt;
            return RowPredicate([key](const Table& t, int r) { return t.trimmed(r, 1).startsWith(key); });
        });
        list->addRowStyleBox(tess::ui::RowStyleBox::WithGreyDeleted);
        // Applies from opening until the first search replaces it: only 圆钢 and 螺纹钢 have codes
        // beginning with 01.
        list->setInitialFilter([](const Table& t, int r) { return t.trimmed(r, 0).startsWith("01"); });
        // The callback receives a table row, not the position in the filtered list. Keeping each
        // call in a vector makes a row handed back twice fail the comparison.
        list->onPick = [this](int row) { picked.push_back(row); };
        list->onEnd = [this] { ++ended; };
        list->open();
        d().settle();
    }
    // The list is gone already if the test picked a row or pressed 结束. The Driver goes before the
    // widget it was built on.
    void TearDown() override {
        if (list) list->finish();
        driver.reset();
        caller.reset();
        tess::test::processEvents();
    }
    // Reads the name in column 1, where the query tests read the code in column 0.
    QStringList shown() {
        QStringList out;
        for (int r = 0; r < d().rowCount("pickGrid"); ++r) out << d().cell("pickGrid", r, 1);
        return out;
    }
    Driver& d() { return *driver; }

    Table materials;
    std::unique_ptr<QWidget> caller;
    std::unique_ptr<Driver> driver;
    QPointer<tess::ui::PickList> list;
    std::array<bool, 12> flags{};
    std::vector<int> picked;
    int ended = 0;
};

TEST_F(PickListTest, SearchesReplaceTheOpeningFilterAndEmptyNameKeepsIt) {
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->windowTitle(), "材料编号帮助");
    EXPECT_EQ(shown(), (QStringList{"圆钢", "螺纹钢"}));
    d().focus("jmBox").type("gj").leave();
    EXPECT_EQ(shown(), (QStringList{"螺纹钢", "钢筋"})); // contains, not begins with
    // Here the cursor goes to the drop-down after a search, whereas the query screen sends it to
    // the grid.
    EXPECT_EQ(d().focusedName(), "filterMode");

    d().choose("filterMode", "材料名称");
    EXPECT_EQ(d().find<QLabel>("filterPrompt")->text(), "输入材料名称");
    EXPECT_FALSE(d().find("jmBox")->isVisible());
    d().type("").leave();
    // The rows of the gj search remain; the opening filter does not come back.
    EXPECT_EQ(shown(), (QStringList{"螺纹钢", "钢筋"}));
    d().focus("nameBox").type("钢").leave();
    // 螺纹钢 has the character only at its end, so it drops out.
    EXPECT_EQ(shown(), QStringList{"钢筋"}); // begins with, not contains
    EXPECT_EQ(tess::shell::session().a, flags);
}

TEST_F(PickListTest, DoubleClickOnTheCodeColumnHandsTheRowBack) {
    d().focus("jmBox").type("sn").leave();
    d().doubleClickCell("pickGrid", 0, 1); // not a pick column
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(list);
    d().doubleClickCell("pickGrid", 0, 0);
    // 水泥 is the only row shown, at position 0, but the list reports its table row, 3.
    EXPECT_EQ(picked, std::vector<int>{3});
    // A pick does not also count as an end; just one of the two callbacks runs.
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(list);
    EXPECT_EQ(tess::shell::session().a, flags);
}

// Enter picks the row the cursor is on, whatever its column; Enter in a search box does not.
TEST_F(PickListTest, EnterOnAHighlightedRowPicksIt) {
    d().focus("jmBox").type("gj").key(Qt::Key_Return);
    EXPECT_TRUE(picked.empty()) << "Enter in the box searches";
    // Puts the cursor on the name column, where a double click would not pick, to show that Enter
    // looks at the row alone.
    d().clickCell("pickGrid", 1, 1);
    d().focus("pickGrid").key(Qt::Key_Return);
    EXPECT_EQ(picked, std::vector<int>{2}) << "钢筋, the second row shown";
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(list);
}

TEST_F(PickListTest, EndClosesWithoutAChoiceAndEscDoesNot) {
    d().focus("pickGrid").key(Qt::Key_Escape);
    // The pointer is tested first, so a list closed by Esc would fail the check rather than crash
    // it.
    EXPECT_TRUE(list && list->isVisible());
    d().click("结束");
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(picked.empty());
    EXPECT_FALSE(list);
}

} // namespace

namespace {

TEST_F(PickListTest, DisplayChoiceReplacesTheSearchFilter) {
    // 圆钢 is marked deleted before the display box is added, giving the two display modes something
    // to separate.
    materials.setDeleted(0, true);
    list->addDisplayModeBox(tess::ui::DisplayModeBox::ClearsFilter);
    d().focus("jmBox").type("gj").leave();
    EXPECT_EQ(shown(), (QStringList{"螺纹钢", "钢筋"}));
    d().choose("displayMode", "保留记录");
    // 水泥 matches neither the gj search nor the opening 01 filter, so seeing it shows that both are
    // gone. 圆钢 is left out because it is deleted.
    EXPECT_EQ(shown(), (QStringList{"螺纹钢", "钢筋", "水泥"}));
    d().choose("displayMode", "删除记录");
    // The other half of the table: 圆钢 appears though the gj search had excluded it.
    EXPECT_EQ(shown(), QStringList{"圆钢"});
}

} // namespace
