// SPDX-License-Identifier: GPL-3.0-or-later
// The entry grid over a small in-memory table, driven through real keys and clicks.

#include "store/table.h"
#include "support/driver.h"
#include "ui/entrygrid.h"
#include "ui/hintline.h"
#include "ui/messageboxes.h"
#include "ui/tablemodel.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using tess::Answer;
using tess::FieldType;
using tess::Table;
using tess::test::Driver;
using tess::ui::Column;
using tess::ui::DisplayModeBox;
using tess::ui::EntryGrid;

namespace {

// Columns: 0 摘要, 1 材料编号, 2 材料名称 (looked up, skipped), 3 单价, 4 数量, 5 金额 (skipped).
enum { kSummary, kCode, kName, kPrice, kQty, kAmount };

// Drives an EntryGrid with simulated keys and clicks and checks where the cursor stands, what the
// cells show and what reached the Table behind them. A test fills `lines`, calls build() for a new
// window, grid and Driver, then acts through d() and reads the cursor with cur(). The tables
// belong to the fixture and outlive each window, so a loop of cases can build again over the same
// object. Grid columns and table fields are numbered differently: the looked-up name has no field
// in `lines`, so from the price on, a grid column is one higher than its field.
class EntryGridTest : public ::testing::Test {
protected:
    // The widths matter to the tests of overlong input: the summary holds 4 GBK bytes, which is
    // two Chinese characters, and the price, 8 wide with 2 decimals, leaves five integer digits
    // beside the point.
    EntryGridTest()
        : materials({{"材料编号", FieldType::Char, 7}, {"材料名称", FieldType::Char, 20}}),
          lines({{"摘要", FieldType::Char, 4},
                 {"材料编号", FieldType::Char, 7},
                 {"单价", FieldType::Numeric, 8, 2},
                 {"数量", FieldType::Numeric, 8, 3},
                 {"金额", FieldType::Numeric, 10, 2}}) {
        addMaterial("0101001", "圆钢");
        addMaterial("0102001", "水泥");
    }

    void addMaterial(const QString& code, const QString& name) {
        const int r = materials.appendBlank();
        materials.setText(r, 0, code, nullptr);
        materials.setText(r, 1, name, nullptr);
    }
    // Price, quantity and amount are left as appendBlank made them; a test that needs them sets
    // them through the returned row index.
    int addLine(const QString& summary, const QString& code = {}) {
        const int r = lines.appendBlank();
        lines.setText(r, 0, summary, nullptr);
        lines.setText(r, 1, code, nullptr);
        return r;
    }

    // Builds the window; `tweak` adjusts the column declarations first.
    // `hooks` sets the grid's hooks before the window is shown, as a screen does.
    void build(std::function<void(std::vector<Column>&)> tweak = {}, std::function<void()> hooks = {}) {
        // The name is not stored with the line: the lookup finds it in `materials` by the line's
        // code, so a line with 0101001 shows 圆钢.
        std::vector<Column> cols = {
            Column("摘要", "摘要"),
            Column("材料编号", "材料编号").digits(7),
            Column::lookup("材料名称", materials, "材料编号", "材料名称", "材料编号").skipped(),
            Column("单价", "单价"),
            Column("数量", "数量").blankZeros(),
            Column("金额", "金额").amount().skipped(),
        };
        if (tweak) tweak(cols);
        // The old driver goes before the window it was made for: assigning `form` deletes the
        // previous window together with its grid and box.
        driver.reset();
        form = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(form.get());
        grid = new EntryGrid(&lines, cols, form.get());
        box = new DisplayModeBox(grid, DisplayModeBox::HeadingItem, form.get());
        lay->addWidget(box);
        lay->addWidget(grid);
        // Hooks can run only from here on, because they use grid, box, form and its layout, all of
        // which were made just above.
        if (hooks) hooks();
        form->resize(900, 400);
        driver = std::make_unique<Driver>(form.get());
    }

    // The column is a grid column as in the enum, not a field of `lines`.
    std::pair<int, int> cur() { return driver->current("entryGrid"); }
    Driver& d() { return *driver; }

    // The order of declaration matters: members are destroyed in reverse, so the driver goes
    // first, then the window with its grid, and last the tables the grid reads.
    Table materials, lines;
    std::unique_ptr<QWidget> form;
    EntryGrid* grid = nullptr;
    DisplayModeBox* box = nullptr;
    std::unique_ptr<Driver> driver;
};

// Tab, Return and the keypad's Enter take turns to show that they move alike. The second row gives
// the cursor somewhere to go after the quantity without appending.
TEST_F(EntryGridTest, EnterAndTabVisitTheEditableCellsThenTheNextRow) {
    addLine("");
    addLine("");
    build();
    d().focus("entryGrid");
    // The cast makes both halves of the pair int, the type cur() returns; without it the pair
    // would be deduced with the enum's type.
    EXPECT_EQ(cur(), std::pair(0, int(kSummary)));
    d().type("领料").key(Qt::Key_Tab);
    EXPECT_EQ(cur(), std::pair(0, int(kCode)));
    d().type("0101001").key(Qt::Key_Return);
    EXPECT_EQ(cur(), std::pair(0, int(kPrice))); // the name column is passed
    EXPECT_EQ(d().cell("entryGrid", 0, kName), "圆钢");
    d().type("12.5").key(Qt::Key_Enter);
    EXPECT_EQ(cur(), std::pair(0, int(kQty)));
    d().type("3").key(Qt::Key_Tab);
    EXPECT_EQ(cur(), std::pair(1, int(kSummary))); // the amount column is passed too

    EXPECT_EQ(lines.text(0, 0), "领料");
    EXPECT_EQ(lines.trimmed(0, 1), "0101001");
    // Decimal takes the digits and the number of decimals: 1250 with 2 is 12.50, equal to the
    // typed 12.5.
    EXPECT_EQ(lines.number(0, 2), tess::Decimal(1250, 2));
    EXPECT_EQ(lines.number(0, 3), tess::Decimal(3, 0));

    // Shift+Tab goes back across the row boundary, again passing skipped columns.
    d().key(Qt::Key_Backtab);
    EXPECT_EQ(cur(), std::pair(0, int(kQty)));
    // The first step back reaches the price, the second passes the name and reaches the code.
    d().key(Qt::Key_Backtab).key(Qt::Key_Backtab);
    EXPECT_EQ(cur(), std::pair(0, int(kCode)));
}

// In the plain walk Return on the code leads to the price of the same row; endsRow alone makes it
// lead to row 1 here.
TEST_F(EntryGridTest, ColumnThatEndsTheRowSendsTheCursorToTheNextRow) {
    addLine("");
    addLine("");
    build([](std::vector<Column>& c) { c[kCode].endsRow(); });
    d().focus("entryGrid").key(Qt::Key_Tab);
    EXPECT_EQ(cur(), std::pair(0, int(kCode)));
    d().key(Qt::Key_Return);
    EXPECT_EQ(cur(), std::pair(1, int(kSummary)));
}

TEST_F(EntryGridTest, MovingBelowTheLastRowAppendsARowThatCarriesFields) {
    const int r = addLine("出库", "0101001");
    lines.setNumber(r, 2, tess::Decimal(500, 2), nullptr);
    build();
    // Without this switch the cursor would stay on the last cell, as the next test shows.
    grid->setAppendAllowed(true);
    std::vector<std::pair<int, int>> appended;
    // The hook gets the new row and the row the cursor came from, and it alone decides what is
    // carried: here the summary and the price, but not the code.
    grid->onAppend = [&](int row, int from) {
        appended.push_back({row, from});
        lines.setText(row, 0, lines.text(from, 0), nullptr);
        lines.setNumber(row, 2, lines.number(from, 2), nullptr);
    };
    d().focus("entryGrid");
    grid->setCurrent(0, kQty);
    d().settle().type("2").key(Qt::Key_Return);
    ASSERT_EQ(lines.rowCount(), 2);
    // The whole list is compared, so a second call for the same new row would fail as well.
    EXPECT_EQ(appended, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(cur(), std::pair(1, int(kSummary)));
    EXPECT_EQ(d().cell("entryGrid", 1, kSummary), "出库");
    EXPECT_EQ(d().cell("entryGrid", 1, kPrice), "5.00");
    EXPECT_EQ(d().cell("entryGrid", 1, kCode), ""); // not carried

    // Down on the last row appends as well.
    d().key(Qt::Key_Down);
    EXPECT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(cur(), std::pair(2, int(kSummary)));
}

// Return and Down on the last editable cell must neither add a row nor let the cursor slip onto
// the skipped amount column.
TEST_F(EntryGridTest, WithoutAppendingTheCursorStaysOnTheLastCell) {
    addLine("a");
    build();
    d().focus("entryGrid");
    grid->setCurrent(0, kQty);
    d().settle().key(Qt::Key_Return).key(Qt::Key_Down);
    EXPECT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(cur(), std::pair(0, int(kQty)));
}

// Two row numberings are in play. Checks on `lines` use table rows, while the driver's checks use
// the rows now shown: once 二 is marked and hidden, 三 is still table row 2 but view row 1.
TEST_F(EntryGridTest, DeleteMarksGreyAndTheDisplayModesShowMarkedOrKeptRows) {
    for (const char* s : {"一", "二", "三"}) addLine(s);
    build();
    const QColor grey(100, 100, 100), white(255, 255, 255);
    auto background = [&](int viewRow) {
        return d().cellData("entryGrid", viewRow, kSummary, Qt::BackgroundRole).value<QBrush>().color();
    };
    d().focus("entryGrid");
    grid->setCurrent(1, kSummary);

    // Cancel takes the mark off again.
    d().answerNext({Answer::Cancel});
    // The answer has to be queued before this call, because deleteCurrent asks its question and
    // returns the answer given.
    EXPECT_EQ(grid->deleteCurrent(), Answer::Cancel);
    ASSERT_EQ(d().messages().entries.size(), 1u);
    EXPECT_EQ(d().messages().entries[0].text, "确定吗！");
    EXPECT_EQ(d().messages().entries[0].kind, tess::BoxKind::ConfirmDelete);
    EXPECT_FALSE(lines.isDeleted(1));
    EXPECT_EQ(background(1), white);

    // OK hides the marked row and puts the cursor on the first row shown.
    d().answerNext({Answer::Ok});
    grid->deleteCurrent();
    d().settle();
    EXPECT_TRUE(lines.isDeleted(1));
    EXPECT_EQ(d().rowCount("entryGrid"), 2);
    EXPECT_EQ(d().cell("entryGrid", 1, kSummary), "三");
    EXPECT_EQ(grid->currentRow(), 0);

    d().choose("displayMode", "删除记录");
    ASSERT_EQ(d().rowCount("entryGrid"), 1);
    EXPECT_EQ(d().cell("entryGrid", 0, kSummary), "二");
    EXPECT_EQ(background(0), grey);
    // Choosing a mode gives the focus back to the grid, so entry can go on without a click.
    EXPECT_EQ(d().focusedName(), "entryGrid");

    d().choose("displayMode", "全部记录");
    EXPECT_EQ(d().rowCount("entryGrid"), 3);
    EXPECT_EQ(background(0), white);
    EXPECT_EQ(background(1), grey);

    // "显示方式" changes nothing.
    d().choose("displayMode", "显示方式");
    EXPECT_EQ(d().rowCount("entryGrid"), 3);

    // All rows are shown at this point, so row 1 is the marked 二 in both numberings; in the 删除记录
    // mode it would be row 0.
    grid->setCurrent(1, kSummary);
    grid->restoreCurrent();
    EXPECT_FALSE(lines.isDeleted(1));
    EXPECT_EQ(background(1), white);
    grid->restoreCurrent(); // on an unmarked row: nothing
    EXPECT_FALSE(lines.isDeleted(1));
    d().choose("displayMode", "删除记录");
    EXPECT_EQ(d().rowCount("entryGrid"), 0);
}

TEST_F(EntryGridTest, IdeographicFullStopIsADecimalPointInNumericCellsOnly) {
    addLine("");
    build();
    d().focus("entryGrid");
    grid->setCurrent(0, kPrice);
    d().settle().type("1。5").key(Qt::Key_Tab);
    EXPECT_EQ(lines.number(0, 2), tess::Decimal(15, 1));
    EXPECT_EQ(d().cell("entryGrid", 0, kPrice), "1.50");

    grid->setCurrent(0, kSummary);
    // 甲。 is exactly the four GBK bytes the summary holds, so nothing is cut and the check is about
    // the stop alone.
    d().settle().type("甲。").key(Qt::Key_Tab);
    EXPECT_EQ(lines.text(0, 0), "甲。");
}

TEST_F(EntryGridTest, AnEditThatDoesNotFitIsRefusedWithAMessageAndStaysInTheEditor) {
    struct Case {
        int column;
        QString typed;
        QString message;
        QString kept;
    };
    const Case cases[] = {
        {kSummary, "钢한", "摘要中的“한”不能保存（字库里没有这个字），请换一种写法", "旧"}, // not in GBK
        {kPrice, "123456.7", "单价太大：最多 5 位整数、2 位小数", "1.00"},                  // does not fit N(8,2)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // An empty table with the same fields takes the place of the last case's rows in the same
        // object, and build() then makes a new Driver, so the single message expected below is
        // counted per case.
        lines = Table(lines.fieldDefs());
        addLine("旧");
        lines.setNumber(0, 2, tess::Decimal(1, 0), nullptr);
        build();
        d().focus("entryGrid");
        grid->setCurrent(0, c.column);
        d().settle().type(c.typed).key(Qt::Key_Tab);
        ASSERT_EQ(d().messages().entries.size(), 1u);
        EXPECT_EQ(d().messages().entries[0].text, c.message);
        EXPECT_EQ(d().messages().entries[0].kind, tess::BoxKind::Notice);
        // The cell still gives the old value while the editor holds the refused text, so the two
        // are checked apart.
        EXPECT_EQ(d().cell("entryGrid", 0, c.column), c.kept);
        EXPECT_EQ(cur(), std::pair(0, c.column)); // back in the cell
        // The typed text waits in the open editor for its correction.
        ASSERT_NE(grid->openEditor(), nullptr);
        EXPECT_EQ(grid->openEditor()->text(), c.typed);
        EXPECT_EQ(d().focused(), grid->openEditor());
    }
}

TEST_F(EntryGridTest, TextEditorsTakeNoMoreGbkBytesThanTheFieldHolds) {
    // For ab钢筋 the sum is 1 + 1 + 2 = 4 bytes, so 筋 would make 6 and is turned away.
    const std::pair<QString, QString> cases[] = {
        {"钢筋水泥", "钢筋"}, // two bytes each: the third does not go in
        {"ab钢筋", "ab钢"},
        {"abcdef", "abcd"},
    };
    for (const auto& [typed, kept] : cases) {
        SCOPED_TRACE(typed.toStdString());
        lines = Table(lines.fieldDefs());
        addLine("");
        build();
        d().focus("entryGrid");
        grid->setCurrent(0, kSummary);
        d().settle().type(typed);
        ASSERT_NE(grid->openEditor(), nullptr);
        EXPECT_EQ(grid->openEditor()->text(), kept);
        d().key(Qt::Key_Tab);
        EXPECT_EQ(lines.trimmed(0, 0), kept);
        // Surplus typing is simply not taken, whereas an overlong paste or a value refused on
        // leaving the cell brings a message.
        EXPECT_TRUE(d().messageTexts().isEmpty());
    }
}

TEST_F(EntryGridTest, CtrlVOpensTheCellAndPastesWholeOrSaysWhy) {
    struct Case {
        int column;
        QString clip;
        QString stored;  // after Tab
        QString message; // empty when it fits
    };
    // A paste is never shortened to fit: 钢筋水泥 needs 8 bytes where 4 fit and 01020019 has 8 digits
    // where 7 fit, so both leave the old value. The line break after 钢筋 is dropped and does not
    // count against the width.
    const Case cases[] = {
        {kSummary, "钢筋\n", "钢筋", ""},
        {kSummary, "钢筋水泥", "旧", "摘要最多 2 个汉字或 4 个字母"},
        {kCode, "0102001", "0102001", ""},
        {kCode, "01020019", "0101001", "材料编号最多 7 位数字"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip.toStdString());
        lines = Table(lines.fieldDefs());
        addLine("旧", "0101001");
        build();
        d().focus("entryGrid");
        grid->setCurrent(0, c.column);
        d().settle().key(Qt::Key_Escape); // the cell is current, its editor closed
        ASSERT_EQ(grid->openEditor(), nullptr);
        QGuiApplication::clipboard()->setText(c.clip);
        d().key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_NE(grid->openEditor(), nullptr);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(d().messageTexts().isEmpty());
        } else {
            EXPECT_EQ(d().messageTexts(), QStringList{c.message});
            EXPECT_EQ(grid->openEditor()->text(), c.stored); // nothing cut, nothing lost
        }
        d().key(Qt::Key_Tab);
        EXPECT_EQ(lines.trimmed(0, c.column == kSummary ? 0 : 1), c.stored);
    }
}

TEST_F(EntryGridTest, DigitMaskKeepsLettersOutOfTheCell) {
    addLine("");
    build();
    d().focus("entryGrid");
    grid->setCurrent(0, kCode);
    // Without a, b and x the digits are 010234567, of which the first seven stay. The result is in
    // no row of `materials`, yet it is stored: the lookup column does not check the code.
    d().settle().type("01a0b2x34567").key(Qt::Key_Tab);
    EXPECT_EQ(lines.trimmed(0, 1), "0102345"); // letters refused, at most 7 digits
}

TEST_F(EntryGridTest, LeaveAndArriveHooksCanSendTheCursorBack) {
    addLine("");
    std::vector<std::pair<int, int>> arrivals;
    build({}, [&] {
        grid->onArrive = [&](int row, int col) { arrivals.push_back({row, col}); };
        // The hook reads the table and not the editor, so it relies on the typed text being stored
        // before onLeave runs. That is why leaving with 0102001 brings no second message.
        grid->onLeave = [&](int row, int col, int, int) {
            if (col == kCode && lines.trimmed(row, 1).isEmpty()) {
                tess::ui::messages().show("材料编号必需填写", tess::BoxKind::Notice);
                grid->sendCursor(row, kCode);
            }
        };
    });
    d().focus("entryGrid").key(Qt::Key_Tab).key(Qt::Key_Tab);
    EXPECT_EQ(d().messageTexts(), QStringList{"材料编号必需填写"});
    EXPECT_EQ(cur(), std::pair(0, int(kCode)));
    d().type("0102001").key(Qt::Key_Tab);
    EXPECT_EQ(cur(), std::pair(0, int(kPrice)));
    EXPECT_EQ(d().messageTexts().size(), 1);
    // The second Tab leaves two entries: the cursor arrives at the price before it is sent back to
    // the code. The last Tab, with the code filled in, adds the final price.
    const std::vector<std::pair<int, int>> expected = {{0, kSummary}, {0, kCode}, {0, kPrice}, {0, kCode}, {0, kPrice}};
    EXPECT_EQ(arrivals, expected);
}

// A click, unlike Tab, can aim straight at a skipped cell, so the cursor has to be moved on from
// there: from the name to the price.
TEST_F(EntryGridTest, ClickingASkippedColumnPassesTheCursorOn) {
    addLine("", "0101001");
    build();
    d().focus("entryGrid").clickCell("entryGrid", 0, kName);
    EXPECT_EQ(cur(), std::pair(0, int(kPrice)));
    // The last column has nothing after it: the row's first cell.
    d().clickCell("entryGrid", 0, kAmount);
    EXPECT_EQ(cur(), std::pair(0, int(kSummary)));
}

TEST_F(EntryGridTest, QKeyAndDoubleClickHooksGetTheCellText) {
    addLine("", "");
    std::vector<QString> picks, doubles;
    // The hooks are given to the code column alone, which is what leaves q an ordinary letter in
    // the summary at the end.
    build([&](std::vector<Column>& c) {
        c[kCode].onQ([&](int, const QString& text) { picks.push_back(text); });
        c[kCode].onDoubleClick([&](int, const QString& text) { doubles.push_back(text); });
    });
    d().focus("entryGrid");
    grid->setCurrent(0, kCode);
    d().settle().type("01").type("q", false);
    EXPECT_EQ(picks, std::vector<QString>{"01"});
    EXPECT_EQ(lines.trimmed(0, 1), "01"); // what was typed is kept; the q is not typed
    d().type("Q", false);
    EXPECT_EQ(picks.size(), 2u);

    // What a pick list does: write the chosen code into the line and refresh.
    lines.setText(0, 1, QStringLiteral("0102001"), nullptr);
    // The code was written to the table behind the grid's back, so the grid is told before the
    // double click asks for the cell's text.
    grid->rowChanged(0);
    d().doubleClickCell("entryGrid", 0, kCode);
    EXPECT_EQ(doubles, std::vector<QString>{"0102001"});
    // q in another column is typed as usual.
    grid->setCurrent(0, kSummary);
    d().settle().type("q").key(Qt::Key_Tab);
    EXPECT_EQ(lines.text(0, 0), "q");
}

TEST_F(EntryGridTest, KeyHookAndHintLineFollowTheCursor) {
    addLine("");
    tess::ui::HintLine* hint = nullptr;
    int escapes = 0;
    build({}, [&] {
        hint = new tess::ui::HintLine("按ESC键退出！！！", form.get());
        form->layout()->addWidget(hint);
        hint->setHint(box, "选择显示方式");
        hint->setColumnHint(grid, kCode, [](int) { return QStringLiteral("双击或输入Q、q得到材料编号帮助"); });
        // Only Esc in the summary column is claimed with true; for other keys and columns false
        // leaves the key to its usual handling.
        grid->onKey = [&](int, int col, QKeyEvent* e) {
            if (col != kSummary || e->key() != Qt::Key_Escape) return false;
            ++escapes;
            return true;
        };
    });
    d().focus("entryGrid");
    // The summary column has no hint of its own, so the line shows the text it was built with.
    EXPECT_EQ(hint->text(), "按ESC键退出！！！");
    d().key(Qt::Key_Escape); // in the summary cell's editor
    EXPECT_EQ(escapes, 1);
    d().key(Qt::Key_Tab);
    EXPECT_EQ(hint->text(), "双击或输入Q、q得到材料编号帮助");
    d().key(Qt::Key_Escape); // elsewhere: the editor's own Esc
    EXPECT_EQ(escapes, 1);
    d().focus("displayMode");
    EXPECT_EQ(hint->text(), "选择显示方式");

    // Back from a message box the window hands the focus back with its own reason: the box
    // the cursor stands in still says what it takes, never the hint of the box left before.
    d().clickCell("entryGrid", 0, kCode).settle();
    EXPECT_EQ(hint->text(), "双击或输入Q、q得到材料编号帮助");
    box->setFocus(Qt::ActiveWindowFocusReason);
    d().settle();
    EXPECT_EQ(hint->text(), "选择显示方式");
}

TEST_F(EntryGridTest, BlankZeroAndAmountColumnsFormatTheirNumbers) {
    const int r = addLine("");
    // Field 4 is the amount, grid column 5; 375 with one decimal is 37.5 and is shown as 37.50.
    lines.setNumber(r, 4, tess::Decimal(375, 1), nullptr);
    build();
    // Quantity and price were both left untouched; blankZeros is what makes the first empty while
    // the second shows 0.00.
    EXPECT_EQ(d().cell("entryGrid", 0, kQty), "");
    EXPECT_EQ(d().cell("entryGrid", 0, kAmount), "37.50");
    EXPECT_EQ(d().cell("entryGrid", 0, kPrice), "0.00");
}

} // namespace

namespace {

// Figures line up on the right whether stored or computed; texts on the left.
TEST(GridAlignment, ComputedFiguresAlignWithStoredOnes) {
    Table t({{"名称", FieldType::Char, 8}, {"数量", FieldType::Numeric, 8, 3}});
    t.setText(t.appendBlank(), 0, QStringLiteral("圆钢"), nullptr);
    // Both computed columns return this same text, so a difference in alignment can come only from
    // amount(), not from the text looking like a number.
    auto text = [](const Table&, int) { return QStringLiteral("12.50"); };
    tess::ui::TableModel m(&t, {Column("名称", "名称"), Column("数量", "数量"),
                                Column::computed("欠付款金额", text).amount(), Column::computed("说明", text)});
    // The role combines horizontal and vertical flags; the mask keeps the horizontal part for the
    // comparison.
    auto align = [&](int c) { return m.data(m.index(0, c), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask; };
    EXPECT_EQ(align(0), Qt::AlignLeft);
    EXPECT_EQ(align(1), Qt::AlignRight);
    EXPECT_EQ(align(2), Qt::AlignRight);
    EXPECT_EQ(align(3), Qt::AlignLeft);
}

} // namespace
