// SPDX-License-Identifier: GPL-3.0-or-later
// The three code maintenance screens over tables in a scratch application folder: marking,
// restoring, and what "结束" leaves in the file.

#include "fixture.h"
#include "shell/session.h"

#include "master/screens/codescreens.h"
#include "shell/menu.h"
#include "support/driver.h"
#include "ui/messageboxes.h"

#include <QBrush>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

using namespace tess;
using namespace tess::master;
using tess::test::Driver;

namespace {

// Drives the material, team and supplier code screens the way a user would and checks what ends up
// on disk. A test saves a table with write(), opens the screen over that file with open(), acts
// through the Driver on the grid, buttons and search box, and ends with 结束. closed() then lets the
// screen go, and read() loads the file afresh. The shell session is shared by the whole process,
// so its flags are set again before each test.
class CodeScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        dir = AppDir(tmp.path());
        QString error;
        // Sets up the tables in the scratch folder, so that a screen can open even in a test that
        // writes none of its own.
        ASSERT_TRUE(catalogue::init(dir, nullptr, &error)) << error.toStdString();
        shell::session().appDir = dir;
        shell::session().b.fill(false);
        shell::session().b[4] = true; // the operator has every pad but 4
        shell::session().giveBack();
        ui::Screen::setHost(nullptr);
    }

    // Saves a table built in memory at the place where the screens look for it. It has to run
    // before open().
    void write(const char* name, Table t) {
        QString error;
        ASSERT_TRUE(t.saveAs(catalogue::pathOf(dir, QString::fromLatin1(name)), &error)) << error.toStdString();
    }
    // Opens the file anew, so the result shows what is on disk and not what the screen holds. It
    // opens read-only because some tests call it while the screen is still using the file. A
    // failure is reported and gives an empty table.
    Table read(const char* name) {
        QString error;
        auto t = Table::open(catalogue::pathOf(dir, QString::fromLatin1(name)), OpenMode::ReadOnly, &error);
        EXPECT_TRUE(t) << error.toStdString();
        return t ? std::move(*t) : Table();
    }

    // Returns null when the screen cannot be made; the driver is then left as it was. On success
    // the driver is replaced, and d() works on the new screen.
    CodeScreen* open(const CodeScreenDef& def) {
        screen = CodeScreen::make(def, dir);
        if (!screen) return nullptr;
        screen->open();
        driver = std::make_unique<Driver>(screen);
        return screen;
    }
    Driver& d() { return *driver; }
    // Lists one column of the rows on display, by default the code. Rows hidden by the display
    // mode are missing, so row numbers here can differ from those in the table.
    QStringList shown(int column = 0) {
        QStringList out;
        for (int r = 0; r < d().rowCount("entryGrid"); ++r) out << d().cell("entryGrid", r, column).trimmed();
        return out;
    }
    QColor background(int row) { return d().cellData("entryGrid", row, 0, Qt::BackgroundRole).value<QBrush>().color(); }
    // The screen is deleted by the event loop after it closes, so events are run first. The
    // QPointer turns null by itself once that has happened.
    bool closed() {
        tess::test::processEvents();
        return !screen;
    }

    QTemporaryDir tmp;
    AppDir dir;
    QPointer<CodeScreen> screen;
    // Outlives the screen it drives, which is why messages can still be read after 结束.
    std::unique_ptr<Driver> driver;
};

// Grey is the background of a row marked as deleted, white that of a kept one.
const QColor kGrey(100, 100, 100), kWhite(255, 255, 255);

// Two rows share the code 0101001, which is allowed, and one has no code, which is not. 结束 removes
// rows of the second sort without a question and reports the numbers in the status line.
TEST_F(CodeScreens, EndDropsRowsWithoutCodeKeepsDuplicatesAndSaves) {
    Table t = tess::testing::blank("kmdmku");
    tess::testing::fill(t, {{"0101001", "圆钢", "Φ12", "吨", "YG"},
                            {"0101001", "圆钢二", "Φ14", "吨", "YG2"},
                            {"", "无码料", "", "", ""}});
    write("kmdmku", std::move(t));
    open(materialCodesDef());
    // The open material screen holds the flags 1 to 11 of the session. After it closes they go
    // back to what the operator had, so a[4] stays true while a[1] and a[11] are cleared.
    for (int n = 1; n <= 11; ++n) EXPECT_TRUE(shell::session().a[n]) << n;
    EXPECT_EQ(shown(), (QStringList{"0101001", "0101001", ""}));

    // A new row with a name only.
    d().click("插入");
    // The pair is row and column, both from 0: the new row comes after the three existing ones.
    EXPECT_EQ(d().current("entryGrid"), std::pair(3, 0));
    // Tab leaves the code empty and goes to the name, so this row is one of those dropped at the
    // end.
    d().key(Qt::Key_Tab).type("新料");
    // Tab in 简码 goes to the next row.
    d().clickCell("entryGrid", 0, 4).key(Qt::Key_Tab);
    EXPECT_EQ(d().current("entryGrid"), std::pair(1, 0));

    d().click("结束");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(d().messageTexts().isEmpty());
    EXPECT_EQ(d().messages().statuses, QStringList{"材料编号：保存了 2 行，删除了 2 行"})
        << "the two rows without code";
    const Table after = read("kmdmku");
    // Both rows with the same code are still there, told apart by their names.
    EXPECT_EQ(tess::testing::column(after, "材料名称"), (QStringList{"圆钢", "圆钢二"}));
    EXPECT_EQ(shell::session().a[4], true);
    EXPECT_EQ(shell::session().a[1], false);
    EXPECT_EQ(shell::session().a[11], false);
}

// The search box finds a code by its number (from the start), its short code or its name (anywhere
// in them, either case); Enter goes on to the next, Down takes the cursor into the grid there.
TEST_F(CodeScreens, TheSearchBoxFindsByCodeShortCodeOrName) {
    struct Screen {
        const CodeScreenDef& def;
        const char* table;
        std::vector<QStringList> rows;
        std::vector<std::pair<const char*, int>> finds; // typed, the row the cursor goes to (-1: not found)
    } cases[] = {
        {materialCodesDef(),
         "kmdmku",
         {{"0101001", "圆钢", "", "", "YG"}, {"0102001", "螺纹钢", "", "", "LWG"}, {"0201001", "水泥", "", "", "SN"}},
         {{"0102", 1}, {"sn", 2}, {"纹钢", 1}, {"0201002", -1}, {"1001", -1}}},
        {supplierCodesDef(),
         "hysbmku",
         {{"001", "钢厂", "GC"}, {"002", "水泥厂", "SNC"}},
         {{"snc", 1}, {"水泥", 1}, {"00", 0}}},
        {teamCodesDef(), "sgdwku", {{"1", "一队"}, {"2", "二队"}}, {{"二", 1}, {"2", 1}}},
    };
    for (const auto& c : cases) {
        Table t = tess::testing::blank(c.table);
        for (const QStringList& r : c.rows) tess::testing::fill(t, {r});
        write(c.table, std::move(t));
        open(c.def);
        for (const auto& [typed, row] : c.finds) {
            // Puts the cursor back on the first row, so that a hit further down must come from the
            // search and not from the one before. A text such as "1001" stands at the end of
            // 0101001 but not at its start, and is therefore not found.
            d().clickCell("entryGrid", 0, 0);
            d().focus("searchBox").type(QString::fromUtf8(typed));
            const bool none = row < 0;
            EXPECT_EQ(d().find<QLabel>("searchNote")->text(), none ? "没有找到" : "") << typed;
            // The row is checked for hits only; after a miss the note is what counts.
            if (!none) EXPECT_EQ(d().current("entryGrid").first, row) << c.table << " " << typed;
            EXPECT_EQ(d().focusedName(), "searchBox") << "the box keeps the cursor for more letters";
        }
        d().click("结束");
        EXPECT_TRUE(closed());
    }
    // Enter finds the next, from the top again after the last; Down goes into the grid.
    Table t = tess::testing::blank("kmdmku");
    // Rows 0, 1 and 3 hold 钢 in their names and row 2 does not, so Enter must go 0, 1, 3 and back
    // to 0.
    tess::testing::fill(t, {{"0101001", "圆钢"}, {"0102001", "钢筋"}, {"0201001", "水泥"}, {"0202001", "型钢"}});
    write("kmdmku", std::move(t));
    open(materialCodesDef());
    d().focus("searchBox").type("钢");
    EXPECT_EQ(d().current("entryGrid").first, 0);
    d().key(Qt::Key_Return);
    EXPECT_EQ(d().current("entryGrid").first, 1);
    d().key(Qt::Key_Return);
    EXPECT_EQ(d().current("entryGrid").first, 3);
    d().key(Qt::Key_Return);
    EXPECT_EQ(d().current("entryGrid").first, 0);
    // Enter moves on to row 1 and Down enters the grid on that row. Down does not also move a row
    // further, which would give 2.
    d().key(Qt::Key_Return).key(Qt::Key_Down);
    EXPECT_EQ(d().focusedName(), "entryGrid");
    EXPECT_EQ(d().current("entryGrid").first, 1);
}

// Deleting marks a record, and the display mode decides whether a marked record is seen. The
// record leaves the file at 结束, so until then it can be restored.
TEST_F(CodeScreens, DeleteAsksThenHidesOrUnmarksAndRestoreKeepsTheRecord) {
    Table t = tess::testing::blank("kmdmku");
    tess::testing::fill(t, {{"0101001", "圆钢"}, {"0101002", "螺纹钢"}, {"0102001", "水泥"}});
    write("kmdmku", std::move(t));
    open(materialCodesDef());

    d().clickCell("entryGrid", 1, 1).answerNext({Answer::Cancel}).click("删除");
    ASSERT_EQ(d().messages().entries.size(), 1u);
    EXPECT_EQ(d().messages().entries[0].text, "确定吗！");
    EXPECT_EQ(d().messages().entries[0].kind, BoxKind::ConfirmDelete);
    EXPECT_EQ(shown().size(), 3);
    // Looks at the table itself as well as the colour, since an unchanged display alone would not
    // show that the mark was not set.
    EXPECT_FALSE(screen->table()->isDeleted(1));
    EXPECT_EQ(background(1), kWhite);

    d().clickCell("entryGrid", 1, 1).answerNext({Answer::Ok}).click("删除");
    // The default display leaves out marked records, so the row vanishes at once and the cursor
    // goes to the first row.
    EXPECT_EQ(shown(), (QStringList{"0101001", "0102001"}));
    EXPECT_EQ(d().current("entryGrid").first, 0);

    d().choose("displayMode", "删除记录");
    EXPECT_EQ(shown(), QStringList{"0101002"});
    EXPECT_EQ(background(0), kGrey);
    d().click("恢复");
    // The restored row turns white but stays in view, though it no longer belongs to the deleted
    // records. The list is not built again until the display mode changes.
    EXPECT_EQ(background(0), kWhite);
    d().click("恢复"); // on an unmarked record: nothing
    d().choose("displayMode", "全部记录");
    EXPECT_EQ(shown().size(), 3);

    // The first record marked and still marked at the end is gone for good.
    d().clickCell("entryGrid", 0, 0).answerNext({Answer::Ok}).click("删除");
    d().click("结束");
    EXPECT_TRUE(closed());
    EXPECT_EQ(tess::testing::column(read("kmdmku"), "材料编号"), (QStringList{"0101002", "0102001"}));
}

// The search for rows without a code goes over the rows on display. With only deleted records
// showing, the unmarked 无码料 is passed over, while the marked 0102001 is removed.
TEST_F(CodeScreens, EndMarksOnlyTheCodelessRowsTheDisplayShows) {
    Table t = tess::testing::blank("kmdmku");
    tess::testing::fill(t, {{"0101001", "圆钢"}, {"", "无码料"}, {"0102001", "水泥"}});
    write("kmdmku", std::move(t));
    open(materialCodesDef());
    d().clickCell("entryGrid", 2, 0).answerNext({Answer::Ok}).click("删除");
    d().choose("displayMode", "删除记录");
    EXPECT_EQ(shown(), QStringList{"0102001"});
    d().click("结束");
    EXPECT_TRUE(closed());
    // The row without a code was not shown, so it stays.
    EXPECT_EQ(tess::testing::column(read("kmdmku"), "材料名称"), (QStringList{"圆钢", "无码料"}));
}

TEST_F(CodeScreens, InsertShowsTheKeptRowsWithTheCursorInTheNewOne) {
    Table t = tess::testing::blank("hysbmku");
    tess::testing::fill(t, {{"012", "北京钢材公司", "BJGC"}, {"120", "天津建材", "TJJC"}});
    write("hysbmku", std::move(t));
    open(supplierCodesDef());
    // The mark is set on the table directly, past the delete button and its question, so the grid
    // has to be told to refresh.
    screen->table()->setDeleted(1, true);
    screen->grid()->refresh();
    d().click("插入");
    // The marked supplier 120 stays hidden after the insertion, so the new row is second on
    // display although the table has three records.
    EXPECT_EQ(shown(), (QStringList{"012", ""}));
    EXPECT_EQ(d().current("entryGrid"), std::pair(1, 0));
    d().type("016").key(Qt::Key_Tab).type("河北水泥厂").key(Qt::Key_Tab).type("HBSN").key(Qt::Key_Tab);
    d().click("结束");
    EXPECT_TRUE(closed());
    const Table after = read("hysbmku");
    // 120 was still marked at the end and is gone. The new supplier stands after 012, where it was
    // added.
    EXPECT_EQ(tess::testing::column(after, "hysbh"), (QStringList{"012", "016"}));
    EXPECT_EQ(tess::testing::column(after, "hysmc"), (QStringList{"北京钢材公司", "河北水泥厂"}));
}

TEST_F(CodeScreens, TeamsWithoutNumberOrNumberZeroAreDroppedAndPagerCellEndsTheRow) {
    Table t = tess::testing::blank("sgdwku");
    // A number of 0 and an empty number both count as no team. The second team 7 is kept, like a
    // repeated material code.
    tess::testing::fill(t, {{"7", "一队"}, {"0", "零队"}, {"", "空队"}, {"7", "又一个七队"}});
    write("sgdwku", std::move(t));
    open(teamCodesDef());
    // Column 5 is the last one of the grid, so Tab wraps round to the first cell of the next row.
    d().clickCell("entryGrid", 0, 5).key(Qt::Key_Tab);
    EXPECT_EQ(d().current("entryGrid"), std::pair(1, 0));
    // From the last row's pager cell a new row is appended first.
    d().clickCell("entryGrid", 3, 5).key(Qt::Key_Tab);
    EXPECT_EQ(d().current("entryGrid"), std::pair(4, 0));
    EXPECT_EQ(d().cell("entryGrid", 4, 0), ""); // a new team has no number yet, not 0
    // The editor stops at the width of the field, so the third digit is not taken and the team
    // becomes 12.
    d().type("123");
    EXPECT_EQ(screen->grid()->openEditor()->text(), "12"); // two digits
    d().key(Qt::Key_Tab).type("新队");
    d().click("结束");
    EXPECT_TRUE(closed());
    const Table after = read("sgdwku");
    EXPECT_EQ(tess::testing::column(after, "队伍名称"), (QStringList{"一队", "又一个七队", "新队"}));
    // Row 2 of the saved file is the new team: two of the four original rows were dropped and the
    // other two come before it.
    EXPECT_EQ(after.number(2, u"队伍编号"), Decimal::fromInt(12));
}

// The file is read while the screen is still open, once after an edit, once after a deletion and
// once after a restoration. Waiting for 结束 would hide a change that was merely held in memory.
TEST_F(CodeScreens, EachEditReachesTheFileAsItsCellIsLeft) {
    Table t = tess::testing::blank("kmdmku");
    tess::testing::fill(t, {{"0101001", "圆钢"}});
    write("kmdmku", std::move(t));
    struct Case {
        const CodeScreenDef& def;
        const char* table;
        int column;
        const char* field;
        QString typed;
    };
    Table teams = tess::testing::blank("sgdwku");
    tess::testing::fill(teams, {{"7", "一队"}});
    write("sgdwku", std::move(teams));
    Table suppliers = tess::testing::blank("hysbmku");
    tess::testing::fill(suppliers, {{"012", "北京钢材公司"}});
    write("hysbmku", std::move(suppliers));
    const Case cases[] = {
        {materialCodesDef(), "kmdmku", 1, "材料名称", "螺纹钢"},
        {teamCodesDef(), "sgdwku", 1, "队伍名称", "第七施工队"},
        {supplierCodesDef(), "hysbmku", 1, "hysmc", "天津建材"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_TRUE(open(c.def));
        d().clickCell("entryGrid", 0, c.column).type(c.typed).key(Qt::Key_Tab);
        // On disk while the screen is still open: a crash now loses nothing left.
        EXPECT_EQ(tess::testing::column(read(c.table), c.field), QStringList{c.typed});
        // So do a kept deletion mark and its restoring.
        d().clickCell("entryGrid", 0, 0).answerNext({Answer::Ok}).click("删除");
        // The record is marked in the file but still in it; removal waits for 结束.
        EXPECT_TRUE(read(c.table).isDeleted(0));
        // A marked row is not in the default display, so the mode is changed before the row can be
        // clicked and restored.
        d().choose("displayMode", "删除记录");
        d().clickCell("entryGrid", 0, 0).click("恢复");
        EXPECT_FALSE(read(c.table).isDeleted(0));
        d().click("结束");
        EXPECT_TRUE(closed());
        // Drops the driver of the closed screen before the next case opens another.
        driver.reset();
    }
}

// The character 한 cannot be stored in the table's coding. The edit must neither be lost nor saved
// in part, so the cell stays open with the typed text until it is put right.
TEST_F(CodeScreens, ARefusedEditIsKeptOpenAndEndWaitsForItsCorrection) {
    Table t = tess::testing::blank("kmdmku");
    tess::testing::fill(t, {{"0101001", "圆钢", "Φ12"}});
    write("kmdmku", std::move(t));
    open(materialCodesDef());
    d().modalMessages();
    // Left with Tab: refused, and the editor is open again with what was typed.
    d().clickCell("entryGrid", 0, 2).type("Φ12한").key(Qt::Key_Tab);
    EXPECT_EQ(d().messageTexts(), QStringList{"规格中的“한”不能保存（字库里没有这个字），请换一种写法"});
    // The cursor is back in column 2 although Tab was pressed; the refusal cancels the move.
    EXPECT_EQ(d().current("entryGrid"), std::pair(0, 2));
    ASSERT_NE(screen->grid()->openEditor(), nullptr);
    EXPECT_EQ(d().focused(), screen->grid()->openEditor());
    EXPECT_EQ(screen->grid()->openEditor()->text(), "Φ12한");
    // Still open when 结束 is pressed: the same refusal, and the screen stays.
    d().click("结束");
    EXPECT_FALSE(closed());
    EXPECT_EQ(d().messageTexts().size(), 2);
    EXPECT_EQ(d().messageTexts().last(), d().messageTexts().first());
    ASSERT_NE(screen->grid()->openEditor(), nullptr);
    EXPECT_EQ(screen->grid()->openEditor()->text(), "Φ12한");
    // Corrected, 结束 writes it and closes.
    d().type("Φ14");
    d().click("结束");
    EXPECT_TRUE(closed());
    EXPECT_EQ(tess::testing::column(read("kmdmku"), "规格"), QStringList{"Φ14"});
}

// Opens the screens through the factories registered for their menu ids, as the shell does,
// without CodeScreen::make. This checks that the ids are registered and that caption, heading and
// first display mode belong to the right screen.
TEST_F(CodeScreens, MenuBarsOpenTheScreens) {
    struct Bar {
        const char* id;
        const char* caption;
        const char* heading;
        const char* display;
    };
    for (const Bar& b : {Bar{"master.materials", "材料编号", "输入修改科目代码", "显示方式"},
                         Bar{"master.teams", "施工单位", "输入修改施工单位信息", "显示方式"},
                         Bar{"master.suppliers", "供应商编码信息", "供应商编码信息", "全部记录"}}) {
        const auto factory = shell::screenFactory(QString::fromLatin1(b.id));
        ASSERT_TRUE(factory) << b.id;
        QPointer<ui::Screen> s = factory();
        ASSERT_TRUE(s) << b.id;
        s->open();
        EXPECT_EQ(s->windowTitle(), b.caption);
        EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("headingLabel"))->text(), b.heading);
        EXPECT_EQ(s->findChild<QComboBox*>(QStringLiteral("displayMode"))->currentText(), b.display);
        // Closing deletes the screen once events have run, after which the guarded pointer is
        // null.
        s->closeScreen();
        tess::test::processEvents();
        EXPECT_FALSE(s);
    }
}

TEST_F(CodeScreens, TableInUseElsewhereIsSaidAndNoScreenOpens) {
    QString error;
    // Held in this scope for the whole test, so the screen cannot get the file.
    auto held = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::Exclusive, &error);
    ASSERT_TRUE(held) << error.toStdString();
    RecordingMessages rec;
    // No screen means no Driver to record the messages, so a recorder is put in place by hand.
    ui::setMessages(&rec);
    EXPECT_EQ(CodeScreen::make(materialCodesDef(), dir), nullptr);
    // Taken out again before rec goes out of scope, or the global pointer would be left pointing
    // to a destroyed object.
    ui::setMessages(nullptr);
    ASSERT_EQ(rec.entries.size(), 1u);
    EXPECT_FALSE(rec.entries[0].text.isEmpty());
    // A failed opening must also leave the session's flags clear, or the menu would stay locked
    // with no screen to close.
    EXPECT_FALSE(shell::session().a[1]); // nothing stays locked
}

} // namespace
