// SPDX-License-Identifier: GPL-3.0-or-later
// The data management screens driven as a clerk would: the boxes' rules, the dialogs and the
// confirmations.

#include "maintenance/screens/maintenancescreens.h"
#include "maintenance/screens/wholebackupscreen.h"
#include "ops/screens/operationscreen.h"
#include "platform/sheet/workbook.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "store/snapshots.h"
#include "support/appfolder.h"
#include "support/screentest.h"
#include "ui/messageboxes.h"
#include "ui/tablegrid.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::maintenance;
using tess::test::Driver;

namespace {

// Operates the maintenance screens through a driver that types, leaves boxes, clicks and answers
// questions, then checks the messages, the focus, the session's period and the files on disk.
// Where a screen would open a file dialog, the test puts in a function that returns a prepared
// path, an empty one standing for a cancelled dialog. Answers are scripted before the action that
// raises the question, and recorded messages are cleared between steps, so that a check sees its
// own step. Later steps often rest on the rows, snapshots or period that earlier ones left.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives empty bytes for a file that cannot be opened, so a comparison with the expected content
// fails for a missing file too.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MaintenanceScreens : public test::ScreenTest {
protected:
    void SetUp() override {
        app = test::makeAppFolder(tmp.filePath("app"));
        // The session's saved period is 2005 and 3. The backup screen opens with it, while the
        // deletion screens must start with an empty year in spite of it.
        test::useSession(app, "2005", "3");
    }
    // Returns the screen under its own type, so that a test can set its path functions and reach
    // its widgets, which the base class does not offer.
    template <class S>
    S* show(S* s) {
        ScreenTest::show(s);
        return s;
    }
    // The screen of a declared operation, as its menu bar opens it.
    static ops::OperationScreen* make(const char* bar) {
        // The result of the search is dereferenced at once, so the name must be that of a declared
        // operation.
        return ops::OperationScreen::make(*ops::find(QString::fromUtf8(bar)));
    }
    QString data(const QString& name) const { return QDir(app.data()).filePath(name); }
    void lay(const QStringList& names) {
        for (const QString& n : names) writeBytes(data(n), n.toUtf8());
    }
    void fill(const QString& table, const std::vector<QStringList>& rows) { test::fillTable(app, table, rows); }
    // Counts live rows, leaving out those marked deleted. A table that cannot be opened gives -1,
    // which no check for an empty table can mistake for 0.
    int rows(const QString& table) {
        QString e;
        auto t = Table::open(catalogue::pathOf(app, table), OpenMode::ReadOnly, &e);
        return t ? t->liveRowCount() : -1;
    }

    // Holds the application folder and whatever else the tests write; the directory is removed
    // together with the fixture.
    QTemporaryDir tmp;
    AppDir app;
};

TEST_F(MaintenanceScreens, BackupKeepsItsBoxRulesAndAsksForAnotherFolder) {
    lay({"2005WZ3.dbf", "2005ye3.dbf", "2005WZ4.dbf"});
    const QString usb = tmp.filePath("usb");
    QDir().mkpath(usb);
    QStringList folders = {"", app.data(), usb}; // cancelled, the data folder, then a good one
    int asked = 0;
    auto* s = show(make("maintenance.backup"));
    // Captures the list and the counter by reference, so the test can swap in other folders later
    // without setting the function again. Once the list is used up it acts like a cancelled
    // dialog.
    s->choosePath = [&](const ops::Input&) { return asked < folders.size() ? folders[asked++] : QString(); };
    EXPECT_EQ(dr().find<QLineEdit>("yearBox")->text(), "2005"); // the saved period
    EXPECT_EQ(dr().find<QLineEdit>("monthBox")->text(), "3");

    // 2000 is refused here: the month box sends the cursor back.
    dr().focus("yearBox").type("2000").leave();
    EXPECT_EQ(dr().focusedName(), "yearBox");
    dr().type("2005").leave();
    EXPECT_EQ(dr().focusedName(), "monthBox");
    // A month out of range keeps the cursor in its box without a message, and the folder chooser
    // must not open for it.
    dr().type("13").leave();
    EXPECT_EQ(dr().focusedName(), "monthBox");
    EXPECT_TRUE(dr().messageTexts().isEmpty());
    EXPECT_EQ(asked, 0);

    // A month without slips: said, cursor to the year box, no chooser.
    dr().type("5").leave();
    EXPECT_EQ(dr().messageTexts(), QStringList{"要备份的数据不存在！！！"});
    EXPECT_EQ(dr().focusedName(), "yearBox");
    EXPECT_EQ(asked, 0);

    dr().messages().entries.clear();
    dr().answerNext({Answer::Cancel}); // "确认退出数据备份？": Cancel asks again
    dr().focus("monthBox").type("03").leave();
    // One call for the cancelled dialog, one for the data folder, one for the good folder. Each of
    // the first two puts up a message and then leads back to the chooser.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(dr().messageTexts(),
              (QStringList{"确认退出数据备份？", "要备份的数据，已在" + app.data() + "子目录下，请选择其它目录！！！",
                           "数据备份成功！已备份到 " + QDir(usb).canonicalPath() + "（2 个文件）"}));
    EXPECT_EQ(dr().messages().entries[0].kind, BoxKind::ConfirmDelete);
    // Just the two files of month 3: the slip file of month 4 lies beside them in the data folder
    // and must not come along.
    EXPECT_EQ(QDir(usb).entryList(QDir::Files), (QStringList{"2005WZ3.dbf", "2005ye3.dbf"}));
    // The session keeps the month as typed, with its zero, although the files found for it carry a
    // plain 3.
    EXPECT_EQ(shell::session().vyf, "03");
    EXPECT_FALSE(screen.isNull()); // it stays open

    // No folder, and OK to give up: nothing more is copied.
    folders = {""};
    asked = 0;
    dr().messages().entries.clear();
    dr().answerNext({Answer::Ok});
    dr().focus("monthBox").type("4").leave();
    EXPECT_EQ(dr().messageTexts(), QStringList{"确认退出数据备份？"});
    // Month 4 does have a slip file in the data folder, so its absence here shows that giving up
    // stopped the copy, not that there was nothing to copy.
    EXPECT_FALSE(QFile::exists(QDir(usb).filePath("2005WZ4.dbf")));
}

TEST_F(MaintenanceScreens, EscLeavesTheSavedYearAndMonthAsTheyWere) {
    // In the main window, where closing a screen hands the focus on to what remains.
    QMdiArea area;
    area.resize(800, 600);
    // Screens now open inside this area. It is a local object, so the host is set back to none
    // before the test ends.
    ui::Screen::setHost(&area);
    const struct {
        const char* name;
        std::function<ui::Screen*()> make;
        const char* box;
    } cases[] = {
        {"backup year", [] { return make("maintenance.backup"); }, "yearBox"},
        {"backup month", [] { return make("maintenance.backup"); }, "monthBox"},
        {"plan rows month", [] { return make("maintenance.plans.month"); }, "monthBox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, so that a period spoilt by one case cannot be taken for a fault
        // of the next.
        shell::session().vnf = "2005";
        shell::session().vyf = "3";
        screen = c.make();
        ASSERT_TRUE(screen);
        screen->open();
        driver = std::make_unique<Driver>(&area);
        // The box is never left by the clerk: it loses the focus because the screen closes. If
        // that counted as leaving it, the 7 would end up in the session or raise a message.
        dr().focus(QString::fromUtf8(c.box)).type("7").key(Qt::Key_Escape);
        // Lets the pending events of the closing run, after which the guarded pointer must be
        // null.
        tess::test::processEvents();
        EXPECT_FALSE(screen);
        EXPECT_EQ(shell::session().vnf + "/" + shell::session().vyf, "2005/3") << "the typed text was abandoned";
        EXPECT_TRUE(dr().messageTexts().isEmpty());
        driver.reset();
    }
    ui::Screen::setHost(nullptr);
}

TEST_F(MaintenanceScreens, YearDeletionOffersOnlyAYearAndClosesAfterTheAnswer) {
    // The 2004 file belongs to no year deleted here and has to outlast both rounds.
    lay({"2005WZ1.dbf", "2005MXKU.DBF", "2004YE12.DBF"});
    show(make("maintenance.deleteYear"));
    EXPECT_TRUE(dr().find<QLineEdit>("yearBox")->text().isEmpty());
    // One is below the accepted range, the other too short. Neither raises a message, so the clerk
    // can simply go on typing.
    for (const char* notAYear : {"1999", "20"}) {
        dr().focus("yearBox").type(notAYear).key(Qt::Key_Return).settle();
        EXPECT_TRUE(dr().messageTexts().isEmpty()) << notAYear;
    }
    dr().focus("yearBox").type("2007").key(Qt::Key_Return).settle();
    EXPECT_EQ(dr().messageTexts(), QStringList{"2007年数据不存在！"});
    ASSERT_FALSE(screen.isNull());

    // The year stays in the box, selected: what the clerk types next replaces it.
    EXPECT_EQ(dr().focusedName(), "yearBox");
    dr().messages().entries.clear();
    dr().answerNext({Answer::Cancel});
    // Had 2007 not been selected, the new digits would join it and the question for 2005 would not
    // come. Leaving the box starts the deletion here just as Return does elsewhere in this test.
    dr().type("2005", false).leave().settle();
    EXPECT_EQ(dr().messageTexts(), QStringList{"删除后数据不能恢复,确认吗!"});
    // Cancel closes the screen as well, so the next round needs a new one. Only the notice about a
    // year without data kept it open.
    EXPECT_TRUE(screen.isNull());
    EXPECT_TRUE(QFile::exists(data("2005WZ1.dbf")));

    show(make("maintenance.deleteYear"));
    dr().answerNext({Answer::Ok});
    dr().focus("yearBox").type("2005").key(Qt::Key_Return).settle();
    EXPECT_EQ(dr().messageTexts(), (QStringList{"删除后数据不能恢复,确认吗!", "数据删除成功！！！"}));
    EXPECT_TRUE(screen.isNull());
    EXPECT_FALSE(QFile::exists(data("2005WZ1.dbf")));
    EXPECT_FALSE(QFile::exists(data("2005MXKU.DBF")));
    EXPECT_TRUE(QFile::exists(data("2004YE12.DBF")));
    // One snapshot for two rounds: the cancelled one kept nothing.
    EXPECT_EQ(snapshots::list(app).size(), 1u);
}

TEST_F(MaintenanceScreens, ImportAndExportThroughTheDialogs) {
    fill("kmdmku", {{"0101001", "圆钢", "Φ6", "吨", "YG6"}, {"0101002", "圆钢", "Φ8", "吨", "YG8"}});
    auto* s = show(ImportExportScreen::make());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->countLine()->text(), "共有材料编号2 个");
    EXPECT_EQ(dr().cell("codesGrid", 1, 2), "Φ8");

    QString offered;
    // Notes the name the screen proposes and answers with one that has no extension. The message
    // checked below shows that .xlsx was added to it.
    s->chooseSaveFile = [&](const QString& def) {
        offered = def;
        return tmp.filePath("out");
    };
    dr().click("导出材料库");
    EXPECT_EQ(offered, QDir(app.excel()).filePath("CLBHKU.xlsx"));
    EXPECT_EQ(dr().messageTexts(), QStringList{"导出成功,文件名为:" + tmp.filePath("out.xlsx")});

    {
        // Two small workbooks are made from one plan by exchanging its write function: a code and
        // a name without a heading, then the five headings without a code.
        sheet::SheetPlan a;
        a.name = "a";
        a.write = [](int, sheet::SheetXml& x) {
            x.beginRow(0);
            x.text(0, "0201001");
            x.text(1, "水泥");
        };
        QString e;
        ASSERT_TRUE(sheet::writeWorkbook(tmp.filePath("plain.xlsx"), {a}, {}, nullptr, &e)) << e.toStdString();
        a.write = [](int, sheet::SheetXml& x) {
            x.beginRow(0);
            for (int c = 0; c < 5; ++c)
                x.text(c, std::vector<const char*>{"材料编号", "材料名称", "规格", "单位", "JM"}[c]);
        };
        ASSERT_TRUE(sheet::writeWorkbook(tmp.filePath("heading.xlsx"), {a}, {}, nullptr, &e)) << e.toStdString();
    }
    const QString broken = tmp.filePath("broken.xls");
    writeBytes(broken, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and nothing more");
    // The steps run in this order on one table, and their row counts follow from each other. It
    // starts with 2 codes; the two imports of the export add 2 each, giving 4 and 6, although the
    // codes are there already; the plain sheet gives 7. The heading alone is refused and leaves 7,
    // and the clearing import ends at 2.
    const struct {
        const char* what;
        QStringList files;           // what the open dialog gives, one call after another
        std::vector<Answer> answers; // clear?, (a notice,) heading removed?
        int rowsAfter;
        QString lastMessage; // how the last message begins
    } steps[] = {
        {"cancelled", {""}, {Answer::Yes}, 2, "没有选择导入文件!!!"},
        {"missing, then damaged",
         {tmp.filePath("gone.xlsx"), broken},
         {Answer::Yes, Answer::Continue, Answer::Yes},
         2,
         "broken.xls 不是可以读取的工作表文件"},
        // The export's own heading row is known whatever the answer.
        {"the export, heading not removed",
         {tmp.filePath("out.xlsx")},
         {Answer::No, Answer::No},
         4,
         "材料编号数据导入成功:"},
        {"the export, heading said removed",
         {tmp.filePath("out.xlsx")},
         {Answer::No, Answer::Yes},
         6,
         "材料编号数据导入成功:"},
        {"a sheet of codes alone", {tmp.filePath("plain.xlsx")}, {Answer::No, Answer::Yes}, 7, "材料编号数据导入成功:"},
        // Nothing to import: refused, and the clearing asked for does not happen.
        {"cleared, a heading and no codes",
         {tmp.filePath("heading.xlsx")},
         {Answer::Yes, Answer::No},
         7,
         tmp.filePath("heading.xlsx") + "文件中没有可导入的材料编号!!!"},
        {"cleared, heading not removed",
         {tmp.filePath("out.xlsx")},
         {Answer::Yes, Answer::No},
         2,
         "材料编号数据导入成功:"},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        int call = 0;
        // In the second step the first file does not exist, so after a notice the dialog is asked
        // for again and gives the damaged one. Each further call takes the next name.
        s->chooseOpenFile = [&] { return call < st.files.size() ? st.files[call++] : QString(); };
        dr().messages().entries.clear();
        dr().answerNext(st.answers);
        dr().click("导入材料库");
        // The question about clearing comes before the file is chosen. A Yes must therefore only
        // be remembered: in the first two steps it is given, no import follows, and both codes are
        // still there.
        EXPECT_EQ(dr().messageTexts()[0], "清除材料编号库中的原有数据吗？");
        EXPECT_EQ(dr().messages().entries[0].kind, BoxKind::YesNoDefaultNo);
        if (!st.lastMessage.isEmpty()) {
            EXPECT_TRUE(dr().messageTexts().last().startsWith(st.lastMessage))
                << dr().messageTexts().last().toStdString();
        }
        EXPECT_EQ(rows("kmdmku"), st.rowsAfter);
        // The grid has to follow the table after refused imports as well as after good ones.
        EXPECT_EQ(s->grid()->shownCount(), st.rowsAfter);
    }
    // The export read back into the cleared table: the same codes.
    EXPECT_EQ(s->countLine()->text(), "共有材料2 种");
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(dr().cell("codesGrid", 0, c), (QStringList{"0101001", "圆钢", "Φ6", "吨"}[c]));
        EXPECT_EQ(dr().cell("codesGrid", 1, c), (QStringList{"0101002", "圆钢", "Φ8", "吨"}[c]));
    }
    // The three imports that added to the codes, then the clearing one (newest first); the
    // refused ones kept nothing.
    const auto snaps = snapshots::list(app);
    ASSERT_EQ(snaps.size(), 4u);
    // A clearing import is kept under another action than one that adds, so the list of snapshots
    // can tell them apart.
    EXPECT_EQ(snaps[0].action, "import-codes");
    for (int i = 1; i < 4; ++i) EXPECT_EQ(snaps[std::size_t(i)].action, "append-codes");
    dr().click("结束");
    EXPECT_TRUE(screen.isNull());
}

TEST_F(MaintenanceScreens, MonthDeletionScreenStaysOpenForMoreMonths) {
    // Two plans in March for different teams and one in April; the month alone decides, so the
    // first deletion must report 2.
    fill("cljhku",
         {{"2000", "3", "0101001", "5", "1"}, {"2000", "3", "0101002", "1", "2"}, {"2000", "4", "0101001", "2", "1"}});
    fill("hysfkku", {{"2000-03-01", "001", "现金", "10", "", "2000", "3"}});
    auto* s = show(make("maintenance.plans.month"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->windowTitle(), "删除计划数据");
    EXPECT_TRUE(dr().find<QLineEdit>("yearBox")->text().isEmpty());

    dr().focus("yearBox").type("1999").leave();
    EXPECT_EQ(dr().focusedName(), "yearBox");
    // 2000 is accepted here, while the backup screen turns it away.
    dr().type("2000").leave();
    dr().type("13").leave();
    EXPECT_EQ(dr().focusedName(), "monthBox");
    EXPECT_TRUE(dr().messageTexts().isEmpty());

    dr().answerNext({Answer::Ok});
    dr().type("03").leave().settle();
    EXPECT_EQ(dr().messageTexts(), (QStringList{"删除数据后，不再不能恢复，确认删除吗？", "删除了 2 行"}));
    EXPECT_EQ(dr().messages().entries.back().kind, BoxKind::PlainOk);
    EXPECT_EQ(rows("cljhku"), 1);
    // The period is stored as typed, 03, even though the rows it matched hold 3.
    EXPECT_EQ(shell::session().vyf, "03");

    dr().messages().entries.clear();
    dr().focus("monthBox").type("05").leave().settle();
    EXPECT_EQ(dr().messageTexts(), QStringList{"2000 年05月材料计划不存在！！！"});
    // The same month is entered twice: the cancelled round must leave its row and a screen still
    // fit to ask again.
    dr().answerNext({Answer::Cancel});
    dr().focus("monthBox").type("4").leave().settle();
    EXPECT_EQ(rows("cljhku"), 1);
    dr().answerNext({Answer::Ok});
    dr().focus("monthBox").type("4").leave().settle();
    EXPECT_EQ(rows("cljhku"), 0);
    // This payment lies in March 2000 too, a month whose plans were deleted, so it shows that the
    // other table was not touched.
    EXPECT_EQ(rows("hysfkku"), 1);

    dr().focus("yearBox").key(Qt::Key_Escape).settle();
    EXPECT_TRUE(screen.isNull());

    // The payments' twin names its own data.
    driver.reset();
    auto* payments = show(make("maintenance.payments.month"));
    ASSERT_NE(payments, nullptr);
    EXPECT_EQ(payments->windowTitle(), "删除货款数据");
}

TEST_F(MaintenanceScreens, TheWholeTableBarsAskFirst) {
    fill("hysfkku", {{"2000-03-01", "001", "现金", "10", "", "2000", "3"}});
    fill("cljhku", {{"2000", "3", "0101001", "5", "1"}});
    tess::RecordingMessages rec;
    // These bars are run without a screen or a driver, so the recorder is put in the place of the
    // message boxes directly. It is a local object and has to be taken out again before the test
    // ends.
    ui::setMessages(&rec);
    rec.script({Answer::Cancel, Answer::Ok});
    // The return value tells that the bar was carried out, not that rows went: it is true after
    // the Cancel as well.
    EXPECT_TRUE(shell::runBar("maintenance.payments.all"));
    EXPECT_EQ(rows("hysfkku"), 1);
    EXPECT_TRUE(shell::runBar("maintenance.payments.all"));
    ui::setMessages(nullptr);
    EXPECT_EQ(rec.texts(), (QStringList{"删除数据后，不再不能恢复，确认删除吗？",
                                        "删除数据后，不再不能恢复，确认删除吗？", "删除了 1 行"}))
        << "the count once the rows went";
    EXPECT_EQ(rows("hysfkku"), 0);
    EXPECT_EQ(rows("cljhku"), 1);
}

// Each snapshot is told in words; nothing is chosen at first nor after a restore, so no Enter
// restores what nobody picked; the question names the moment once.
TEST_F(MaintenanceScreens, ASnapshotIsRestoredAfterTheQuestion) {
    lay({"2005WZ1.dbf"});
    QString e;
    // Makes the snapshot directly and then removes the file, which gives the state after a year's
    // deletion without depending on that deletion.
    ASSERT_TRUE(snapshots::take(app, "delete-year", "删除2005年数据", {"data/2005WZ1.dbf"}, &e));
    QFile::remove(data("2005WZ1.dbf"));
    auto* s = show(new SnapshotScreen);
    QTableWidget* list = s->list();
    ASSERT_EQ(list->rowCount(), 1);
    // The list turns the stored action into words and, two columns on, shows the file without its
    // data/ prefix.
    EXPECT_EQ(list->item(0, 1)->text(), "删除年度数据");
    EXPECT_EQ(list->item(0, 2)->text(), "删除2005年数据");
    EXPECT_EQ(list->item(0, 3)->text(), "2005WZ1.dbf");
    EXPECT_EQ(list->item(0, 5)->text(),
              "保留到 " + QDate::currentDate().addDays(snapshots::kKeptDays).toString("yyyy-MM-dd"));
    EXPECT_TRUE(list->selectedItems().isEmpty());
    dr().click("恢复");
    EXPECT_EQ(dr().messageTexts(), QStringList{"请先选择要恢复的快照！"});
    EXPECT_FALSE(QFile::exists(data("2005WZ1.dbf")));

    dr().messages().entries.clear();
    dr().clickCell("snapshotList", 0, 1);
    dr().answerNext({Answer::Cancel});
    dr().click("恢复");
    EXPECT_FALSE(QFile::exists(data("2005WZ1.dbf")));
    ASSERT_EQ(dr().messageTexts().size(), 1);
    // The question must quote the snapshot's own description, so that the clerk sees which one is
    // about to come back.
    EXPECT_TRUE(dr().messageTexts()[0].contains("删除2005年数据"));
    EXPECT_EQ(dr().messages().entries[0].kind, BoxKind::ConfirmDelete);

    dr().clickCell("snapshotList", 0, 1);
    dr().answerNext({Answer::Ok});
    dr().click("恢复");
    EXPECT_EQ(readBytes(data("2005WZ1.dbf")), "2005WZ1.dbf");
    EXPECT_EQ(dr().messageTexts().last(), "快照恢复成功！");
    // A restore first keeps the present state as a snapshot of its own. The list is newest first,
    // so that one takes row 0 and the year's deletion moves to row 1.
    ASSERT_EQ(list->rowCount(), 2); // the state before the restore, on top
    EXPECT_EQ(list->item(0, 1)->text(), "恢复快照");
    EXPECT_TRUE(list->item(0, 2)->text().contains("删除2005年数据")) << list->item(0, 2)->text().toStdString();
    // Nothing is chosen, and the cursor is back in the list, not on 恢复.
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(dr().focusedName(), "snapshotList");
    dr().messages().entries.clear();
    // Return in the list and then a click on the button, with no row chosen: exactly one notice
    // may follow, so the key by itself did nothing.
    dr().key(Qt::Key_Return);
    dr().click("恢复");
    EXPECT_EQ(dr().messageTexts(), QStringList{"请先选择要恢复的快照！"});
    EXPECT_EQ(readBytes(data("2005WZ1.dbf")), "2005WZ1.dbf");

    // Undoing the restore is asked in plain words, the moment named once.
    dr().messages().entries.clear();
    dr().clickCell("snapshotList", 0, 1);
    dr().answerNext({Answer::Cancel});
    dr().click("恢复");
    ASSERT_EQ(dr().messageTexts().size(), 1);
    // This row's description already contains that of the snapshot it came from. Set into the
    // question unchanged, it could bring the word in a second time.
    EXPECT_EQ(dr().messageTexts()[0].count("之前"), 1) << dr().messageTexts()[0].toStdString();
    EXPECT_TRUE(dr().messageTexts()[0].startsWith("把 2005WZ1.dbf 恢复到 ")) << dr().messageTexts()[0].toStdString();

    // The clerk removes a snapshot after a question.
    dr().clickCell("snapshotList", 1, 1);
    dr().answerNext({Answer::Ok});
    dr().click("删除");
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 1)->text(), "恢复快照");
}

} // namespace

namespace {

using tess::maintenance::WholeBackupScreen;

// 全部数据备份 and 从备份恢复: the archive written where the clerk chose and named in the
// message, the last backup shown, the restore asked first and done after a snapshot; and the
// reminder at exit.
TEST_F(MaintenanceScreens, TheWholeFolderIsBackedUpAndRestoredThroughTheScreens) {
    fill("kmdmku", {{"0101001", "圆钢"}});
    const QString archive = tmp.filePath("usb.zip");
    QString suggested;
    auto* b = show(new WholeBackupScreen(WholeBackupScreen::Mode::Backup));
    EXPECT_EQ(b->lastLine()->text(), "还没有做过全部数据备份");
    // Keeps the suggested name for the check and answers with a path of the test's own, which the
    // success message must then end with.
    b->chooseArchive = [&](const QString& s) {
        suggested = s;
        return archive;
    };
    dr().click("backupButton");
    EXPECT_TRUE(suggested.endsWith(".zip")) << suggested.toStdString();
    ASSERT_EQ(dr().messageTexts().size(), 1);
    EXPECT_TRUE(dr().messageTexts()[0].startsWith("全部数据备份成功：")) << dr().messageTexts()[0].toStdString();
    EXPECT_TRUE(dr().messageTexts()[0].endsWith(archive)) << dr().messageTexts()[0].toStdString();
    EXPECT_TRUE(b->lastLine()->text().startsWith("上次全部数据备份：")) << b->lastLine()->text().toStdString();
    dr().click("endButton");

    // Added after the archive was written: the row is in the table but not in the backup. Two rows
    // falling back to one therefore proves that the restore replaced the table.
    fill("kmdmku", {{"0909009", "新材料"}});
    ASSERT_EQ(rows("kmdmku"), 2);
    auto* r = show(new WholeBackupScreen(WholeBackupScreen::Mode::Restore));
    r->chooseArchive = [&](const QString&) { return archive; };
    dr().answerNext({Answer::No}).click("restoreButton");
    EXPECT_EQ(rows("kmdmku"), 2) << "否 changes nothing";
    EXPECT_EQ(dr().messages().entries.back().kind, BoxKind::YesNoDefaultNo);
    dr().answerNext({Answer::Yes}).click("restoreButton");
    EXPECT_EQ(rows("kmdmku"), 1);
    EXPECT_TRUE(dr().messageTexts().last().startsWith("已从备份恢复")) << dr().messageTexts().last().toStdString();
    // The state before the restore was kept, so the restore can itself be undone.
    EXPECT_FALSE(snapshots::list(app).empty());
    dr().click("endButton");

    // At exit: nothing to remind of just after a backup; a week later 是 opens the backup screen.
    EXPECT_TRUE(shell::exitAllowed());
    QFile note(QDir(app.root()).filePath("lastbackup.txt"));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    QByteArray line = note.readAll();
    note.close();
    // The note begins with a date of ten characters, and the new one has the same length, so the
    // rest of the line stays as it was. Nine days back is past the week after which the reminder
    // is due.
    line.replace(0, 10, QDate::currentDate().addDays(-9).toString(Qt::ISODate).toUtf8());
    writeBytes(note.fileName(), line);
    Driver atExit(nullptr);
    atExit.answerNext({Answer::No});
    // No turns down the backup, not the exit, so leaving is still allowed.
    EXPECT_TRUE(shell::exitAllowed());
    EXPECT_TRUE(atExit.messageTexts().value(0).startsWith("上次全部数据备份是 9 天前"))
        << atExit.messageTexts().join('|').toStdString();
    atExit.answerNext({Answer::Yes});
    // Yes holds the exit back, because the backup screen has been opened and must stay for the
    // clerk to use.
    EXPECT_FALSE(shell::exitAllowed());
    WholeBackupScreen* opened = nullptr;
    // The shell opened this screen itself and hands out no pointer, so it is looked for among the
    // application's widgets. Screens ended earlier may still be there while closing and are passed
    // over.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* s = qobject_cast<WholeBackupScreen*>(w); s && !s->isClosing()) opened = s;
    ASSERT_TRUE(opened);
    // Hands the screen to the fixture, as if the test had shown it itself.
    screen = opened;
}

} // namespace
