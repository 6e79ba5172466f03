// SPDX-License-Identifier: GPL-3.0-or-later
// The two query screens driven as a clerk would, over a small application folder.

#include "queries/screens/exportrun.h"
#include "queries/screens/queryscreens.h"
#include "readback.h"
#include "store/catalogue.h"
#include "shell/session.h"
#include "support/driver.h"
#include "support/printers.h"
#include "ui/messageboxes.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QApplication>
#include "support/process.h"
#include "support/seams.h"
#include "support/screentest.h"
#include "support/folder.h"
#include <QProgressDialog>
#include <QTableView>
#include <QTimer>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

using namespace tess;
using tess::test::Driver;

namespace {

// Writes one value as text into the named field of a row. A failed ASSERT leaves only this
// function; the calling test is marked as failed but goes on.
void put(Table& t, int row, const char* field, const QString& v) {
    QString e;
    ASSERT_TRUE(t.setFromText(row, t.fieldIndex(QString::fromUtf8(field)), v, &e)) << e.toStdString();
}

// Prepares a temporary folder with three materials, the balance of March and the ledger of 2025,
// and points the session and the export folder at it. Tests open a screen with start() and work
// through d(). The workbook opener records each path and reports failure, so exports here also
// bring the message about where the file lies.
class QueryScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The remembered export folder lives in this test's own settings, not the user's.
        qputenv("XDG_CONFIG_HOME", tmp.filePath("config").toUtf8());
        test::replaceForTest(queries::setExportFolder, tmp.filePath("导出"));
        dir = test::makeAppFolder(tmp.path());
        test::writeTable(dir, u"kmdmku",
                         {{{"材料编号", "0101001"}, {"材料名称", "圆钢"}, {"JM", "YG"}},
                          {{"材料编号", "0101002"}, {"材料名称", "螺纹钢"}, {"JM", "LWG"}},
                          {{"材料编号", "0102001"}, {"材料名称", "水泥"}, {"JM", "SN"}}});
        std::vector<test::Fields> month, ledger;
        // Quantities 2, 0 and 5. The 0 is what the balance test expects to see as an empty cell,
        // and 2 + 0 gives the 2.000 of the 0101 subtotal.
        for (auto [code, jm, qty] : {std::tuple{"0101001", "YG", "2"}, {"0101002", "LWG", "0"}, {"0102001", "SN", "5"}})
            month.push_back({{"材料编号", code}, {"JM", jm}, {"BYSRSL", qty}, {"BYSRJE", "10.00"}});
        test::writeFile(dir, u"yeku", "2025ye3.dbf", month);
        // Quantities 12.5, 3 and 20 on two slips. The range, quantity and slip filters of the
        // tests are chosen against these values.
        for (auto [code, qty, slip] :
             {std::tuple{"0101001", "12.5", "000001"}, {"0101002", "3", "000001"}, {"0102001", "20", "000002"}})
            ledger.push_back({{"日期", "2025-03-04"},
                              {"料单编号", slip},
                              {"材料编号", code},
                              {"收支", "收"},
                              {"数量", qty},
                              {"金额", "1.00"}});
        test::writeFile(dir, u"wzmxzku", "2025MXKU.DBF", ledger);

        shell::Session& g = shell::session();
        g.appDir = dir;
        g.vnf = "2025";
        g.vyf = "3";
        ASSERT_TRUE(g.saveVars());
        g.grant({});
        test::replaceForTest(queries::setWorkbookOpener, [this](const QString& path) {
            opened << path;
            return false; // as on a desktop without a spreadsheet application
        });
    }
    // Closes the screen before its Driver goes, then lets queued work finish while the temporary
    // folder is still there.
    void TearDown() override {
        if (screen) screen->closeScreen();
        driver.reset();
        tess::test::processEvents();
    }
    // Opens a screen that takes no arguments and attaches a Driver to it. Only the last screen is
    // remembered, so a test that opens several closes each before the next.
    template <class S>
    S* start() {
        auto* s = new S;
        screen = s;
        s->open();
        driver = std::make_unique<Driver>(s);
        return s;
    }
    // Reads the shown rows of one column without trimming, so padding in a heading such as 总  计 is
    // compared too.
    QStringList column(int c) {
        QStringList out;
        for (int r = 0; r < d().rowCount("queryGrid"); ++r) out << d().cell("queryGrid", r, c);
        return out;
    }
    Driver& d() { return *driver; }

    QTemporaryDir tmp;
    AppDir dir;
    QPointer<ui::Screen> screen;
    std::unique_ptr<Driver> driver;
    QStringList opened;
};

// Whether the clerk sees column c of the grid: in the view, or in its frozen leading columns.
bool columnInView(ui::TableGrid* g, int c) {
    const int x = g->columnViewportPosition(c);
    if (x >= 0 && x + g->columnWidth(c) <= g->viewport()->width()) return true;
    auto* frozen = g->findChild<QTableView*>(QStringLiteral("frozenColumns"));
    return frozen && frozen->isVisible() && !frozen->isColumnHidden(c) && frozen->columnViewportPosition(c) >= 0 &&
           frozen->columnViewportPosition(c) + frozen->columnWidth(c) <= frozen->viewport()->width();
}

// Both queries open with the cursor in the year box, so Enter exports nothing; the box takes
// digits only.
TEST_F(QueryScreens, QueriesOpenInTheYearBoxWhichTakesDigitsOnly) {
    for (int which = 0; which < 2; ++which) {
        if (which == 0)
            start<queries::BalanceQueryScreen>();
        else
            start<queries::LedgerQueryScreen>();
        EXPECT_EQ(d().focusedName(), "yearBox") << which;
        // The star is dropped and the digits around it stay, which gives 206.
        d().type("20*6").settle();
        EXPECT_EQ(d().find<QLineEdit>("yearBox")->text(), "206") << which;
        d().key(Qt::Key_Return).settle();
        EXPECT_TRUE(opened.isEmpty()) << which;
        // Closed within the round, because start() would forget this screen and TearDown closes
        // only the last.
        screen->closeScreen();
        driver.reset();
        tess::test::processEvents();
    }
}

// Loads March, filters by short code and by material code, exports the filtered lines, and then
// asks for a month that does not exist.
TEST_F(QueryScreens, BalanceQueryLoadsTheMonthFiltersAndExports) {
    start<queries::BalanceQueryScreen>();
    EXPECT_EQ(screen->windowTitle(), "材料消耗(库存）明细表");
    EXPECT_EQ(d().find<QLabel>("titleLabel")->text(), "材料汇总台帐明细表");
    d().focus("yearBox").type("2025").leave();
    // Leaving the year box has moved the cursor to the month box, so the text goes there.
    d().type("03").leave();
    EXPECT_EQ(d().find<QLabel>("titleLabel")->text(), "2025年  03月 材料汇总明细台帐");
    // Subtotals are worked in between the materials. 0101 has two materials and gets a 小计; 0102
    // has only one and gets none; both count in the 合计 of 01 and in the grand total.
    EXPECT_EQ(column(0), (QStringList{"0101001", "0101002", "0101小计", "0102001", "01合计", "总  计"}));
    EXPECT_EQ(d().cell("queryGrid", 0, 1), "圆钢");
    EXPECT_EQ(d().cell("queryGrid", 1, 6), "") << "a zero shows as an empty cell";
    EXPECT_EQ(d().cell("queryGrid", 2, 6), "2.000");
    EXPECT_EQ(d().focusedName(), "filterMode");
    EXPECT_EQ(d().find<ui::TableGrid>("queryGrid")->frozenColumns(), 4);

    // Lower case finds LWG. The subtotal lines drop out under this filter.
    d().focus("jmBox").type("lw").leave();
    EXPECT_EQ(column(0), QStringList{"0101002"});
    d().choose("filterMode", "材料编号");
    EXPECT_EQ(d().find<QLabel>("filterPrompt")->text(), "材料编号");
    EXPECT_FALSE(d().find("jmBox")->isVisible());
    d().focus("codeBox").type("0101").leave();
    // The subtotal line stays because its text begins with 0101; the 合计 of 01 does not match and
    // goes.
    EXPECT_EQ(column(0), (QStringList{"0101001", "0101002", "0101小计"}));

    d().click("exportButton");
    EXPECT_EQ(d().messageTexts().first(),
              "按确定开始导出数据，系统没给出数据导出完成提示，不要关闭EXCEL  请稍等......");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(d().messageTexts().last(), "数据导出完成......\n工作簿：" + opened[0])
        << "the completion names the workbook";
    // The second message appears because the opener reported failure. It names the file so that
    // the clerk can find it.
    EXPECT_TRUE(d().messageTexts()[1].contains(QFileInfo(opened[0]).fileName())) << "where the workbook is";
    EXPECT_TRUE(opened[0].startsWith(tmp.filePath("导出/材料消耗(库存）明细表-"))) << opened[0].toStdString();
    const QJsonArray book = tess::test::readWorkbook(opened[0]);
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 4) << "the header and the three lines shown";

    // A month without a balance file: the message, and the lines stay (unfiltered).
    d().focus("monthBox").type("4").leave();
    EXPECT_EQ(d().messageTexts().last(), "本月材料汇总台帐不存在!");
    EXPECT_EQ(d().rowCount("queryGrid"), 6);
}

// The lines a loaded month puts on the screen must not remain in the yeku table after the screen
// is ended by its button.
TEST_F(QueryScreens, EndEmptiesTheWorkingBalanceTable) {
    auto* s = start<queries::BalanceQueryScreen>();
    s->loadMonth({2025, 3});
    EXPECT_EQ(s->lines().rowCount(), 6);
    d().click("endButton");
    tess::test::processEvents();
    auto yeku = Table::open(catalogue::pathOf(dir, u"yeku"), OpenMode::ReadOnly, nullptr);
    // The table file itself must still be there; only its rows are gone.
    ASSERT_TRUE(yeku);
    EXPECT_EQ(yeku->rowCount(), 0);
}

// On a 1366-pixel desktop the month's figures up to the closing balance show beside the
// frozen code, name, specification and unit without scrolling, and the widest figure the
// fields hold is never cut off, in any of the twelve columns.
TEST_F(QueryScreens, BalanceGridShowsTwelveColumnsWholeOnA1366PixelDesktop) {
    // Built in memory from the catalogue's field definitions, so the widths are those of a real
    // balance file.
    Table month(catalogue::find(u"yeku")->fields);
    const char* const figures[] = {"SYJZSL", "SYJZJE", "BYSRSL", "BYSRJE", "BYCKSL", "BYCKJE",
                                   "BYJZSL", "BYJZJE", "BNSRSL", "BNSRJE", "BNCKSL", "BNCKJE"};
    // All four figures are 16 characters long: in the negative ones the minus sign takes the place
    // of a digit.
    for (auto [code, quantity, amount] : {std::tuple{"0101001", "999999999999.999", "9999999999999.99"},
                                          {"0201001", "-99999999999.999", "-999999999999.99"}}) {
        const int r = month.appendBlank();
        put(month, r, "材料编号", code);
        for (const char* f : figures)
            put(month, r, f, QString::fromLatin1(QByteArray(f).endsWith("SL") ? quantity : amount));
    }
    ASSERT_TRUE(month.saveAs(dir.data() + "/2025ye4.dbf", nullptr));
    Table codes(catalogue::find(u"kmdmku")->fields);
    const int r = codes.appendBlank();
    // Only 0101001 gets a code record, with a long name, so that the name column competes with the
    // figures for room. 0201001 has none and must still be listed.
    put(codes, r, "材料编号", "0101001");
    put(codes, r, "材料名称", QStringLiteral("热轧带肋钢筋盘螺二级抗震"));
    put(codes, r, "规格", "HRB400E Φ25");
    put(codes, r, "单位", QStringLiteral("吨"));
    ASSERT_TRUE(codes.saveAs(catalogue::pathOf(dir, u"kmdmku"), nullptr));

    // The main window maximised on a 1366×768 desktop: its area below the title and menu bars.
    QMdiArea area;
    area.resize(1366, 726);
    area.show();
    // Set before the screen is opened, so that it opens inside the area and gets its size from it.
    ui::Screen::setHost(&area);
    start<queries::BalanceQueryScreen>();
    d().focus("yearBox").type("2025").leave();
    d().type("4").leave();
    // The area is a local variable and the host setting is global, so the setting is cleared
    // before the area can go out of scope.
    ui::Screen::setHost(nullptr);
    auto* g = d().find<ui::TableGrid>("queryGrid");
    ASSERT_EQ(column(0), (QStringList{"0101001", "0201001", "总  计"}));

    for (int c = 0; c < 12; ++c) EXPECT_TRUE(columnInView(g, c)) << "column " << c;
    // Columns 4 to 15 are the twelve figures, after the four frozen ones.
    for (int c = 4; c < 16; ++c) {
        for (int row = 0; row < 3; ++row) {
            // Quantity and amount alternate from column 4, so the even columns are quantities. In
            // the total line only the amounts are checked: 9999999999999.99 - 999999999999.99 =
            // 9000000000000.00, again 16 characters.
            if (row == 2 && c % 2 == 0) continue;
            EXPECT_TRUE(tess::test::shownWhole(g, row, c)) << "row " << row << " column " << c;
        }
    }
    EXPECT_FALSE(tess::test::shownWhole(g, 0, 1)) << "the long name is cut to leave the figures room";
    // However narrow it gets, the name column keeps room for the first five characters.
    EXPECT_GE(g->columnWidth(1), QFontMetrics(g->font()).horizontalAdvance(QStringLiteral("热轧带肋钢")));
}

// Goes through the filter modes on one loaded year. Each result is checked against the whole
// year's lines, so a filter that only narrowed the one before it would fail here.
TEST_F(QueryScreens, LedgerQueryLoadsTheYearAndEachFilterReplacesTheLast) {
    start<queries::LedgerQueryScreen>();
    EXPECT_FALSE(d().find("queryGrid")->isEnabled());
    EXPECT_FALSE(d().find("monthBox")->isVisible());

    d().focus("yearBox").type("2024").leave();
    EXPECT_EQ(d().messageTexts(), QStringList{"2024年明细帐不存在......"});
    EXPECT_EQ(d().focusedName(), "yearBox");
    EXPECT_FALSE(d().find("queryGrid")->isEnabled());

    // The cursor was sent back to the year box, so this types there without another focus().
    d().type("2025").leave();
    EXPECT_EQ(d().find<QLabel>("titleLabel")->text(), "2025年物资材料明细帐查询");
    EXPECT_TRUE(d().find("queryGrid")->isEnabled());
    EXPECT_EQ(d().focusedName(), "filterMode");
    EXPECT_EQ(d().rowCount("queryGrid"), 3);
    // The ledger file was written without names; this one is looked up in the code table.
    EXPECT_EQ(d().cell("queryGrid", 0, 4), "圆钢");
    EXPECT_EQ(d().cell("queryGrid", 0, 11), "1.00");
    auto* grid = d().find<ui::TableGrid>("queryGrid");
    for (int c = 0; c <= 4; ++c) EXPECT_TRUE(columnInView(grid, c)) << "column " << c << " after loading";
    // Only the receiver and issuer take the cursor; Tab in the issuer goes to the next line.
    d().clickCell("queryGrid", 0, 3).settle();
    EXPECT_EQ(d().current("queryGrid"), std::make_pair(0, 12));
    d().key(Qt::Key_Tab).key(Qt::Key_Tab).settle();
    EXPECT_EQ(d().current("queryGrid"), std::make_pair(1, 12));

    d().choose("filterMode", "数量等于××");
    EXPECT_EQ(d().find<QLabel>("filterPrompt")->text(), "输入数量等于");
    // This screen turns the full-width stop into a decimal point, so the box shows 12.5 and the
    // first line is found. The store query reads the same input differently.
    d().focus("quantityBox").type("12。5").leave();
    EXPECT_EQ(d().find<QLineEdit>("quantityBox")->text(), "12.5");
    EXPECT_EQ(column(3), QStringList{"0101001"});

    d().choose("filterMode", "材料编号等于××");
    d().focus("codeBox").type("000").leave();
    // 0101001 is still shown by the quantity filter set before.
    EXPECT_EQ(column(3), QStringList{"0101001"}) << "a code of value 0 sets no filter";
    d().focus("codeBox").type("0101").leave();
    EXPECT_EQ(column(3), (QStringList{"0101001", "0101002"}));
    for (int c = 0; c <= 4; ++c) EXPECT_TRUE(columnInView(grid, c)) << "column " << c << " after a filter";

    // The guards on entering a box: a year below 2000 keeps the code box out, a negative lower
    // bound keeps the upper box out.
    d().find<QLineEdit>("yearBox")->setText("1999");
    d().focus("codeBox").settle();
    EXPECT_EQ(d().focusedName(), "yearBox");
    d().find<QLineEdit>("yearBox")->setText("2025");
    d().choose("filterMode", "数量大于等于××小于等于××");
    d().focus("lowBox").type("-1");
    // The lower box still holds -1, and the check is made on entering the upper box.
    d().focus("highBox").settle();
    EXPECT_EQ(d().focusedName(), "lowBox");
    d().type("3").leave();
    d().type("12。5").leave();
    // The quantities are 12.5, 3 and 20, so two lines stay if both ends are included.
    EXPECT_EQ(column(3), (QStringList{"0101001", "0101002"})) << "3 and 12.5 themselves are kept";

    d().choose("filterMode", "自定义条件");
    d().focus("conditionBox").type("数量 >= 3 .AND. (").leave();
    EXPECT_EQ(column(3), (QStringList{"0101001", "0101002"})) << "leaving sets nothing";
    d().focus("conditionBox").key(Qt::Key_Return);
    EXPECT_EQ(d().messageTexts().last(), "自定义查询条件数量 >= 3 .AND. (错误!");
    EXPECT_EQ(column(3), (QStringList{"0101001", "0101002"})) << "an invalid condition changes nothing";
    // All three lines have at least 3, and the slip number then picks 0102001. That line was not
    // among those shown before, so the condition is applied to the whole year.
    d().focus("conditionBox").type("数量 >= 3 .AND. 料单编号 = \"000002\"").key(Qt::Key_Return);
    EXPECT_EQ(column(3), QStringList{"0102001"});

    d().choose("filterMode", "日期");
    auto* cal = d().find<QCalendarWidget>("calendar");
    ASSERT_TRUE(cal && cal->isVisible());
    // On the year loaded and the working month, in Chinese.
    EXPECT_EQ(std::pair(cal->yearShown(), cal->monthShown()), std::pair(2025, 3));
    EXPECT_EQ(cal->locale().language(), QLocale::Chinese);
    // Emitted in place of a mouse click. All the ledger lines carry this date, so the full year is
    // shown.
    emit cal->clicked(QDate(2025, 3, 4));
    tess::test::processEvents();
    EXPECT_EQ(d().rowCount("queryGrid"), 3);
    EXPECT_FALSE(cal->isVisible());

    d().choose("filterMode", "材料简码");
    d().focus("jmBox").type("").leave();
    EXPECT_EQ(d().rowCount("queryGrid"), 0) << "the empty text is contained in no short code";
}

TEST_F(QueryScreens, LedgerCalendarOpensOnTheSavedMonth) {
    // Must come before the screen is opened. The session was set to month 3 by SetUp, so month 7
    // can only come from the saved period.
    test::savedPeriodForTest(QStringLiteral("2025"), QStringLiteral("7"));
    start<queries::LedgerQueryScreen>();
    d().focus("yearBox").type("2025").leave();
    d().choose("filterMode", "日期");
    auto* cal = d().find<QCalendarWidget>("calendar");
    ASSERT_TRUE(cal);
    EXPECT_EQ(std::pair(cal->yearShown(), cal->monthShown()), std::pair(2025, 7));
}

TEST_F(QueryScreens, LedgerExportWritesTheLinesShown) {
    auto* s = start<queries::LedgerQueryScreen>();
    // Loads directly, without typing the year; the filters work the same afterwards.
    s->loadYear("2025");
    d().choose("filterMode", "料单编号");
    d().focus("slipBox").type("000001").leave();
    d().click("exportButton");
    ASSERT_EQ(opened.size(), 1);
    const QJsonArray book = tess::test::readWorkbook(opened[0]);
    // The header and the two lines of slip 000001.
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 3);
    EXPECT_EQ(tess::test::sheetRow(book, 0, 1)[7].toObject()["v"].toString(), "队伍名称");
    // Sheet row 3 is the second line of the slip.
    EXPECT_EQ(tess::test::sheetRow(book, 0, 3)[3].toObject()["v"].toString(), "0101002");
}

// The export folder: the documents folder's Tessaline导出 unless the user chose another; one
// that cannot be written makes the clerk choose once, and the choice is remembered.
TEST_F(QueryScreens, WorkbooksGoToAVisibleFolderChosenOnceWhenTheirsCannotBeWritten) {
    // An empty setting means that no folder was chosen, so the default applies.
    queries::setExportFolder({});
    EXPECT_EQ(queries::exportFolder(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("Tessaline导出"));

    // No directory can be created under /proc, whatever rights the test runs with.
    queries::setExportFolder("/proc/no-such-folder");
    int asked = 0;
    test::replaceForTest(queries::setFolderChooser, [&](const QString& failed) {
        ++asked;
        EXPECT_EQ(failed, "/proc/no-such-folder");
        return tmp.filePath("自选");
    });
    auto* s = start<queries::LedgerQueryScreen>();
    s->loadYear("2025");
    d().click("exportButton");
    // The second export must use the folder chosen during the first, without asking again.
    d().click("exportButton");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(queries::exportFolder(), tmp.filePath("自选"));
    ASSERT_EQ(opened.size(), 2);
    for (const QString& p : opened) EXPECT_TRUE(p.startsWith(tmp.filePath("自选/"))) << p.toStdString();

    // Giving up the choice gives up the export, with a message.
    queries::setExportFolder("/proc/no-such-folder");
    // An empty path stands for a chooser that was closed without a choice.
    queries::setFolderChooser([](const QString&) { return QString(); });
    d().click("exportButton");
    EXPECT_TRUE(d().messageTexts().last().startsWith("数据导出失败：无法写入文件夹"))
        << d().messageTexts().last().toStdString();
    // Still the two earlier workbooks; the export that was given up opened nothing.
    EXPECT_EQ(opened.size(), 2);
}

// The desktop's opener: asked whether any program opens workbooks before handing one over, so
// a desktop without one gets the message instead of silence.
TEST_F(QueryScreens, TheWorkbookOpensOnlyWhereAProgramOpensWorkbooks) {
    QTemporaryDir bin;
    const QString log = bin.filePath("opened.log");
    const auto script = [&](const char* name, const QString& body) {
        QFile f(bin.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        f.close();
        // Without the execute right the scripts would be passed over in the search through PATH.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    script("xdg-open", "echo \"$1\" >> '" + log + "'");
    const QByteArray path = qgetenv("PATH");
    // The script folder goes first so that these scripts are found before installed ones. The old
    // value is kept and put back below, since the environment outlives the test.
    qputenv("PATH", bin.path().toUtf8() + ":" + path);
    queries::setWorkbookOpener({}); // the real one
    auto* s = start<queries::LedgerQueryScreen>();
    s->loadYear("2025");
    for (const bool handler : {false, true}) {
        SCOPED_TRACE(handler ? "a handler" : "no handler");
        // The real xdg-mime prints nothing when no program is registered, and a desktop file's
        // name when one is.
        script("xdg-mime", handler ? "echo libreoffice-calc.desktop" : "exit 0");
        const qsizetype before = d().messageTexts().size();
        d().click("exportButton");
        // Only the messages of this round, since the Driver keeps those of the round before.
        const QStringList texts = d().messageTexts().mid(before);
        const bool told = texts.filter("没有找到能打开工作簿的程序").size() > 0;
        EXPECT_EQ(told, !handler) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.last().startsWith("数据导出完成......\n工作簿：")) << texts.last().toStdString();
    }
    qputenv("PATH", path);
    // Only the second workbook was handed over (xdg-open runs detached: wait for its line).
    QFile f(log);
    // Waits 100 times 20 ms at most, about two seconds, and stops as soon as the log appears.
    for (int i = 0; i < 100 && !f.exists(); ++i) QThread::msleep(20);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString shown = QString::fromUtf8(f.readAll()).trimmed();
    EXPECT_TRUE(shown.startsWith(tmp.filePath("导出/明细帐查询-"))) << shown.toStdString();
    // A line break inside the trimmed text would mean a second path, so this shows that the first
    // workbook was not handed over.
    EXPECT_FALSE(shown.contains('\n'));
}

} // namespace

namespace {

using tess::test::Outcome;
// Both streams together: the export's messages and any error alike.
Outcome tessaline(const QStringList& args) {
    // The qualified name is needed: a plain call would come back to this function.
    Outcome r = tess::test::tessaline(args);
    r.out += r.err;
    return r;
}

// Runs the program's export command against the fixture's folder, covering success for both
// reports and the exit codes for failure: 1 when the data or the condition is refused, 2 when
// arguments are missing.
TEST_F(QueryScreens, ExportCommandWritesTheScreensWorkbooks) {
    const QString balance = tmp.filePath("b.xlsx"), ledger = tmp.filePath("l.xlsx");
    Outcome r = tessaline({"--app-dir", dir.root(), "export", "balance", "2025", "03", balance});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("数据导出完成......"));
    QJsonArray book = tess::test::readWorkbook(balance, {1, -1});
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 7) << "six tree lines under the header";
    EXPECT_EQ(tess::test::sheetRow(book, 0, 1)[4].toObject()["v"].toString(), "年初结存数量");

    r = tessaline({"--app-dir", dir.root(), "export", "ledger", "2025", ledger, "--where", "数量 > 5 AND 数量 < 15"});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    book = tess::test::readWorkbook(ledger, {2});
    // Of 12.5, 3 and 20 only 12.5 lies between 5 and 15, which leaves one line under the header.
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 2);
    EXPECT_EQ(tess::test::sheetRow(book, 0, 2)[3].toObject()["v"].toString(), "0101001");

    r = tessaline({"--app-dir", dir.root(), "export", "ledger", "2025", ledger, "--where", "数量 >"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("自定义查询条件数量 >错误!")) << r.out.toStdString();
    // The folder has a balance for March only.
    r = tessaline({"--app-dir", dir.root(), "export", "balance", "2025", "4", balance});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("本月材料汇总台帐不存在!"));
    EXPECT_EQ(tessaline({"--app-dir", dir.root(), "export", "ledger"}).code, 2);
}

} // namespace

namespace {

TEST_F(QueryScreens, ALongExportShowsProgressAndCanBeCancelled) {
    Table t({{"材料编号", FieldType::Char, 7}});
    // Enough rows for the export to last until the progress dialog comes up.
    for (int i = 0; i < 200000; ++i) t.setText(t.appendBlank(), 0, QStringLiteral("0101001"), nullptr);
    queries::ExportLayout layout;
    layout.caption = QStringLiteral("明细帐查询");
    layout.columns = {{queries::SheetColumn::From::Main, 0, -1, {}}};
    tess::RecordingMessages rec;
    // No screen and no Driver are started here, so the messages are recorded by hand. The recorder
    // is a local variable and is taken out again below, before it goes.
    ui::setMessages(&rec);
    bool sawDialog = false;
    // The clerk presses 取消 as soon as the progress dialog takes events.
    QTimer::singleShot(0, [&] {
        // The export is still running inside runExport when this fires, so the dialog has to be
        // looked up among the open windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(w)) {
                sawDialog = true;
                p->cancel();
            }
    });
    EXPECT_FALSE(queries::runExport(layout, t, queries::allRows(t)));
    ui::setMessages(nullptr);
    EXPECT_TRUE(sawDialog);
    // The message that starts the export and the one that ends it; the size is checked before the
    // second is read.
    ASSERT_EQ(rec.texts().size(), 2);
    EXPECT_TRUE(rec.texts()[1].startsWith("数据导出已取消")) << rec.texts()[1].toStdString();
    EXPECT_TRUE(opened.isEmpty()) << "a cancelled workbook is not opened";
    // Cancelling does not remove the workbook: the file is on disk under the last export's path.
    EXPECT_TRUE(QFileInfo::exists(queries::lastExportPath()));
}

} // namespace
