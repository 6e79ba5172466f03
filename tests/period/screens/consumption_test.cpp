// SPDX-License-Identifier: GPL-3.0-or-later
// The consumption report screen and the chart window it opens, driven as a clerk would.

#include "period/consumption.h"
#include "period/screens/consumptionscreen.h"
#include "platform/chart/chart.h"
#include "queries/readback.h"
#include "queries/screens/chartwindow.h"
#include "queries/screens/exportrun.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "support/driver.h"
#include "support/folder.h"
#include "support/screentest.h"
#include "support/seams.h"
#include "support/printers.h"

#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLegend>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using tess::test::Driver;

namespace {

// Checks a month's consumption report from typed period to exported workbook, and the chart window
// opened from it. The fixture builds a throwaway application folder holding March 2025 only:
// balances, slips and a summary, plus two teams. Each test opens the screen, types year then
// month, and leaving the month box starts the computation; export and charts are tried after that.
// Results are read back from recorded messages, the session, the workbook, the chart's data and
// the saved picture, so figures expected in the tests depend on the rows written in SetUp.
class ConsumptionScreenTest : public test::ScreenTest {
protected:
    void SetUp() override {
        app = test::makeAppFolder(tmp.filePath("app"));
        test::useSession(app, QStringLiteral("2025"), QStringLiteral("3"));
        shell::session().vdwmc = QStringLiteral("第三工程处");
        shell::session().saveVars();
        // Stands in for the step that opens a finished workbook and reports success, so an export
        // in a test starts no spreadsheet program.
        test::replaceForTest(queries::setWorkbookOpener, [](const QString&) { return true; });

        test::fillTable(app, u"sgdwku", {{"2", "钢筋班"}, {"5", "木工一队"}});
        std::vector<test::Fields> balances;
        // The codes are stored out of order on purpose: 0201001 comes before 0101001, yet the
        // export must list 0101001 first. 0301001 has no quantities and no slips, so it is the row
        // that must not count as live.
        for (auto [code, open, close] :
             {std::tuple{"0201001", "10", "4"}, std::tuple{"0101001", "20", "15"}, std::tuple{"0301001", "0", "0"}})
            balances.push_back({{"材料编号", code}, {"SYJZSL", open}, {"BYJZSL", close}, {"BYCKJE", "1000.00"}});
        test::writeFile(app, u"yeku", march.balanceFile(), balances);
        test::writeSlips(app, march,
                         {{.code = "0101001", .team = "5", .dir = "支", .qty = "5", .amount = "50.00"},
                          {.code = "0101001", .team = "2", .dir = "支", .qty = "1", .amount = "10.00"},
                          {.code = "0201001", .team = "5", .dir = "支", .qty = "6", .amount = "1800.00"}});
        // The totals agree with the slips per team: team 5 has 50 + 1800 = 1850 and team 2 has 10.
        // Change both together, since the chart test expects 1,860.00 in all.
        test::writeSummary(app, march,
                           {{.code = "0101001", .team = "5", .dir = "支", .amount = "1850.00"},
                            {.code = "0101001", .team = "2", .dir = "支", .amount = "10.00"}});
    }
    // The returned pointer is good only while the screen is open. After a close, test `screen`
    // instead.
    period::ConsumptionScreen* openScreen() {
        auto* factory = new period::ConsumptionScreen;
        show(factory);
        return factory;
    }
    // The order matters: leaving the month box is what makes the screen act, so the year has to be
    // in place by then.
    void enterPeriod(const QString& year, const QString& month) {
        dr().focus("yearBox").type(year).leave();
        dr().focus("monthBox").type(month).leave();
        dr().settle();
    }
    QString status() { return dr().find<QLabel>("statusLine")->text(); }

    QTemporaryDir tmp;
    AppDir app;
    Period march{2025, 3};
};

TEST_F(ConsumptionScreenTest, LeavingTheMonthComputesAndTheExportWritesThatMonth) {
    EXPECT_TRUE(shell::screenFactory(QStringLiteral("period.report")));
    auto* s = openScreen();
    EXPECT_EQ(s->windowTitle(), "统计消耗报表");
    EXPECT_EQ(status(), "统计消耗报表");
    // Nothing computed yet: nothing to export.
    dr().click("输出报表到EXCEL").settle();
    EXPECT_EQ(dr().messageTexts(), QStringList{"请先输入要统计的年月"});
    // Drops the refusal just checked, so that the next check proves the computation itself raised
    // no message.
    dr().messages().entries.clear();

    enterPeriod("2025", "03");
    EXPECT_TRUE(dr().messageTexts().isEmpty());
    EXPECT_EQ(status(), period::countedStatus());
    EXPECT_EQ(s->teamColumns(), 2);
    EXPECT_EQ(s->report().liveRowCount(), 2);
    // The session keeps the month as typed, with its leading zero, and the title of the export
    // shows the same text.
    EXPECT_EQ(shell::session().vyf, "03");

    // The export writes what was computed, titled with the boxes' texts and the organisation.
    dr().answerNext({Answer::Ok, Answer::Ok});
    dr().click("输出报表到EXCEL").settle();
    EXPECT_EQ(dr().messageTexts(),
              (QStringList{queries::exportStartNotice(), queries::exportDoneMessage() + QStringLiteral("\n工作簿：") +
                                                             QDir::toNativeSeparators(queries::lastExportPath())}));
    // Only these four rows are read, so `cell` may be asked for no others.
    const QJsonArray book = test::readWorkbook(queries::lastExportPath(), {1, 2, 4, 5});
    auto cell = [&](int r, int c) -> QJsonValue { return test::sheetRow(book, 0, r)[c].toObject()["v"]; };
    EXPECT_EQ(cell(1, 0).toString(), "2025年03月   第三工程处物资材料消耗报表");
    EXPECT_EQ(cell(2, 8).toString(), "钢筋班");
    EXPECT_EQ(cell(2, 10).toString(), "木工一队");
    EXPECT_EQ(cell(4, 0).toString().trimmed(), "0101001");
    // Each team takes two columns. 木工一队 starts at 10, so 11 holds its amount, here the 1800.00
    // slip for 0201001.
    EXPECT_EQ(cell(5, 11).toDouble(), 1800);
    // Nothing follows the two live materials in rows 4 and 5, so 0301001 was left out.
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 5);

    // "结束" leaves the report in wzbb for the next time.
    dr().click("结束").settle();
    EXPECT_FALSE(screen);
    QString e;
    auto wzbb = Table::open(catalogue::pathOf(app, u"wzbb"), OpenMode::ReadOnly, &e);
    ASSERT_TRUE(wzbb);
    // All three materials are counted here, against two live rows in the report.
    EXPECT_EQ(wzbb->rowCount(), 3);
    EXPECT_FALSE(shell::session().a[11]);
}

TEST_F(ConsumptionScreenTest, AMonthWithoutFilesSaysSoAndABadMonthGoesBackToTheYear) {
    openScreen();
    enterPeriod("2025", "4");
    EXPECT_EQ(dr().messageTexts(), QStringList{period::noBalanceMessage()});
    // A month that failed leaves nothing to export, so the refusal is the same as before any
    // period was typed.
    dr().click("输出报表到EXCEL").settle();
    EXPECT_EQ(dr().messageTexts().last(), "请先输入要统计的年月");

    // The March balance file stays, so the run gets past that check and stops at the missing
    // slips.
    QFile::remove(findFile(app.data(), march.slipFile()));
    dr().messages().entries.clear();
    enterPeriod("2025", "3");
    EXPECT_EQ(dr().messageTexts(), QStringList{period::noSlipsMessage()});

    dr().messages().entries.clear();
    enterPeriod("2025", "13");
    EXPECT_TRUE(dr().messageTexts().isEmpty());
    // Month 13 is turned away without a message; the cursor's return to the year is the only sign.
    EXPECT_EQ(dr().focusedName(), "yearBox");

    // No year test on this screen: a year before 2000 reaches the month and finds no files.
    dr().messages().entries.clear();
    dr().focus("yearBox").type("1999").leave().settle();
    EXPECT_EQ(dr().focusedName(), "monthBox");
    dr().type("3").leave().settle();
    EXPECT_EQ(dr().messageTexts(), QStringList{period::noBalanceMessage()});
}

TEST_F(ConsumptionScreenTest, TheChartsOpenOnTheMonthAndSaveTheChartShown) {
    openScreen();
    enterPeriod("2025", "3");
    dr().click("图表").settle();
    auto* w = dr().find<queries::ChartWindow>("chartWindow");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->request().kind, queries::ChartKind::TeamIssues);
    EXPECT_EQ(w->request().month, 3);
    const chart::ChartData& shown = w->panel()->data();
    EXPECT_TRUE(shown.empty.isEmpty());
    EXPECT_EQ(shown.kind, chart::Kind::HorizontalBars);
    // Largest amount first: 1850 for 木工一队, then 10 for 钢筋班, although the team numbers run the
    // other way.
    EXPECT_EQ(shown.categories, (QStringList{"木工一队", "钢筋班"}));
    EXPECT_EQ(shown.note, "2个队伍领料，合计 1,860.00 元");
    EXPECT_TRUE(w->panel()->view()->isVisible());

    // A class over the year; a wrong class says why in place of the chart.
    dr().choose("chartKind", "全年分类出库金额").settle();
    EXPECT_FALSE(dr().find("chartMonth")->isVisible());
    EXPECT_EQ(w->panel()->data().empty, "材料类别须为两位或四位数字的编号前缀");
    EXPECT_TRUE(w->panel()->emptyLabel()->isVisible());
    dr().focus("chartPrefix").type("02").leave().settle();
    EXPECT_EQ(w->panel()->data().kind, chart::Kind::Lines);
    ASSERT_EQ(w->panel()->data().series.size(), 1u);
    // Index 2 is March, as the months count from 0. Only 0201001 begins with 02, and the 1000 is
    // its BYCKJE in the balance file, not the 1800.00 on its slip.
    EXPECT_EQ(w->panel()->data().series[0].values[2], std::optional<double>(1000));
    // April has no files, so its point must be absent rather than zero; the check is on the
    // optional being empty.
    EXPECT_FALSE(w->panel()->data().series[0].values[3]);

    // "导出图片" writes the chart shown where the user chose.
    // Offered in the export folder, where workbooks and printed PDFs go.
    const QString png = tmp.filePath("class");
    QTemporaryDir saves;
    test::replaceForTest(queries::setExportFolder, saves.path());
    // The chosen name is returned without an extension, which lets the checks below show that .png
    // is added to it.
    test::replaceForTest(queries::setPicturePathChooser, [&](QWidget*, const QString& suggested) {
        EXPECT_TRUE(suggested.startsWith(saves.path() + QStringLiteral("/"))) << suggested.toStdString();
        EXPECT_TRUE(suggested.endsWith(QStringLiteral(".png"))) << suggested.toStdString();
        return png;
    });
    dr().answerNext({Answer::Ok});
    dr().click("导出图片").settle();
    EXPECT_EQ(dr().messageTexts().last(), QStringLiteral("图片已保存：%1.png").arg(png));
    QImage img(png + ".png");
    EXPECT_EQ(img.size(), chart::defaultPictureSize());
    // Not a blank picture: the line is drawn in the series colour somewhere.
    bool drawn = false;
    // Looks at every second pixel both ways and stops at the first exact match. A blended edge
    // pixel does not count.
    for (int y = 0; y < img.height() && !drawn; y += 2)
        for (int x = 0; x < img.width() && !drawn; x += 2) drawn = img.pixelColor(x, y) == QColor(0x2f, 0x6f, 0xb5);
    EXPECT_TRUE(drawn);

    // The window closes with the screen that opened it.
    QPointer<queries::ChartWindow> alive(w);
    screen->closeScreen();
    // Lets pending events run, so that a deferred deletion of the window is done before the
    // QPointer is checked.
    test::processEvents();
    EXPECT_FALSE(alive);
}

} // namespace
