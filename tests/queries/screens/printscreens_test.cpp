// SPDX-License-Identifier: GPL-3.0-or-later
// The print screens driven as a clerk would, over a demo folder of three posted months; the
// preview and the printer are recorders.

#include "demo/demo.h"
#include "period/posting.h"
#include "platform/report/preview.h"
#include "queries/screens/exportrun.h"
#include "ops/screens/operationscreen.h"
#include "shell/session.h"
#include "support/driver.h"
#include "support/seams.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using tess::test::Driver;

namespace {

// What a preview or print run was handed, read while the report was alive.
struct Seen {
    // The counts start at 0, and record() fills in the whole struct on each run.
    int pages = 0;
    int lines = 0;
    QString title, firstPage, firstCode, period;
};

// Shares one demo folder among all the tests, while the session, the recorders and the seen list
// are fresh for each. Tests open a screen, choose a month with period(), press the preview or
// print button and then look at what seen holds.
class PrintScreens : public ::testing::Test {
protected:
    // Runs once, before the first test. The folder is not rebuilt between tests, so a test must
    // leave its data as it found it.
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        const AppDir dir(folder->path());
        demo::Options o;
        o.months = 3;
        ASSERT_TRUE(demo::generate(dir, o, nullptr));
        RecordingMessages quiet;
        // Only months 1 to 3 are posted and summarised. The tests use month 5 as one that has no
        // ledger.
        for (int m = 1; m <= 3; ++m) {
            ASSERT_TRUE(period::postMonth(dir, {2025, m}, quiet));
            ASSERT_TRUE(period::summariseMonth(dir, {2025, m}, quiet));
        }
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override {
        shell::Session& s = shell::session();
        s.appDir = AppDir(folder->path());
        s.vnf = QStringLiteral("2025");
        s.vyf = QStringLiteral("3");
        s.vdwmc = QStringLiteral("第一工程处");
        s.grant({});
        // Copies text and counts out of the report, because the reference is good only during the
        // call. It appends to seen through this, so it belongs to the running test.
        auto record = [this](const report::Report& r) {
            Seen v;
            v.pages = r.pageCount();
            v.lines = r.lineRows();
            v.period = r.variable(QStringLiteral("period"));
            // Page 0 is the first page, and the title is filled from the first row on it.
            v.title = r.fill(r.layout().title, 0, r.firstRowOn(0));
            // This pattern names no field of a line, so it is filled with row -1.
            v.firstPage = r.fill(QStringLiteral("{page}/{pages} {vdwmc}"), 0, -1);
            v.firstCode = r.fill(QStringLiteral("{材料编号}"), 0, r.firstRowOn(0));
            seen.push_back(v);
        };
        test::replaceForTest(report::previewRunner(), [record](const report::Report& r, QWidget*) { record(r); });
        // The text is set even when printing succeeds. A screen may therefore show it only for a
        // Failed outcome, which the last test checks by expecting no message first.
        test::replaceForTest(report::printRunner(), [this, record](const report::Report& r, QWidget*, QString* error) {
            record(r);
            *error = QStringLiteral("打印未能完成，请检查打印机");
            return printerFails ? report::PrintOutcome::Failed : report::PrintOutcome::Printed;
        });
    }
    // Enters the year and then the month, as text, so that a test can tell "3" from "03". Leaving
    // the month box is what makes the screen build its print table.
    static void period(Driver& d, const char* month) {
        d.focus("yearBox").type("2025").leave();
        d.focus("monthBox").type(QString::fromUtf8(month)).leave();
    }

    static QTemporaryDir* folder;
    std::vector<Seen> seen;
    // Read at the moment of printing, so a test can switch it between two clicks.
    bool printerFails = false;
};
QTemporaryDir* PrintScreens::folder = nullptr;

TEST_F(PrintScreens, OneMaterialFromAStartPage) {
    // The result of ops::find is dereferenced at once, so the identifier must be a known one.
    auto* s = new ops::OperationScreen(*ops::find("queries.printLedger.chosen"));
    Driver d(s);
    period(d, "3");
    EXPECT_TRUE(d.messageTexts().isEmpty());
    d.focus("codeBox").type("0101001").leave();
    d.focus("startPageBox").type("5").leave();
    ASSERT_GT(s->printTable().rowCount(), 3);
    EXPECT_EQ(s->printTable().trimmed(0, u"摘要"), QStringLiteral("上年结转"));
    // Start page 5 is held as the number of pages before it, 5 - 1 = 4. The single page then
    // prints as 5/5, so the total counts those pages too.
    EXPECT_EQ(s->job().note("yh").toInt(), 4);
    d.click("previewButton");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].firstPage, QStringLiteral("5/5 第一工程处"));
    EXPECT_EQ(seen[0].firstCode, QStringLiteral("0101001"));
    EXPECT_EQ(seen[0].period, QStringLiteral("2025 年 3 月"));

    // A material not in the code table: the print table keeps the last build.
    const int held = s->printTable().rowCount();
    d.focus("codeBox").type("0909009").leave();
    EXPECT_EQ(d.messageTexts(), QStringList{"材料编号0909009科目库中不存在"});
    EXPECT_EQ(s->printTable().rowCount(), held);

    // A month not posted: said, and the cursor goes back to the year.
    d.messages().entries.clear();
    period(d, "5");
    EXPECT_EQ(d.messageTexts(), QStringList{"2025年5月材料汇总台帐不存在!"});
    EXPECT_EQ(d.focusedName(), QStringLiteral("yearBox"));
    // What prints is the ledger built, under its own period, whatever the boxes say now.
    d.focus("codeBox").type("0101001").leave();
    d.click("previewButton");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].firstCode, QStringLiteral("0101001"));
    EXPECT_EQ(seen[1].period, QStringLiteral("2025 年 3 月"));
    d.click("endButton");
}

// Follows the status line through its three texts: on opening, after the build, and on going back
// to the year box.
TEST_F(PrintScreens, WholeLedgerStatusLinesAndFirstPage) {
    auto* s = new ops::OperationScreen(*ops::find("queries.printLedger.all"));
    Driver d(s);
    EXPECT_EQ(d.find<QLabel>("statusLine")->text(), QStringLiteral("输入打印的年份、月份"));
    period(d, "3");
    EXPECT_EQ(d.find<QLabel>("statusLine")->text(), QStringLiteral("准备工作已结束,请打印..."));
    EXPECT_EQ(d.focusedName(), QStringLiteral("previewButton"));
    d.focus("yearBox");
    EXPECT_EQ(d.find<QLabel>("statusLine")->text(), QStringLiteral("输入要打印的年份、月份..."));
    // Guards against a ledger that was reported as ready but holds next to nothing.
    EXPECT_GT(s->printTable().rowCount(), 100);
    d.click("previewButton");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GT(seen[0].pages, 10);
    EXPECT_TRUE(seen[0].firstPage.startsWith(QStringLiteral("1/"))) << "the whole ledger starts at page 1";
    EXPECT_EQ(seen[0].title, QStringLiteral("材料明细帐"));
    d.click("endButton");
}

// Checks headings and what stays in the print table when a month cannot be built, first for the
// summary and then for team usage.
TEST_F(PrintScreens, SummaryAndTeamUsageTitles) {
    {
        auto* s = new ops::OperationScreen(*ops::find("queries.printSummary"));
        Driver d(s);
        period(d, "5");
        EXPECT_EQ(d.messageTexts(), QStringList{"本月材料汇总帐台不存在!"});
        // Nothing built: the layout runs over the empty print table, without a word.
        d.click("previewButton");
        EXPECT_EQ(d.messageTexts().size(), 1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].lines, 0);
        EXPECT_EQ(seen[0].pages, 1);
        // The heading repeats the month as typed, hence 03 in the title below.
        period(d, "03");
        d.click("previewButton");
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].title, QStringLiteral("2025 年03 月 材料汇总台帐"));
        // A month that cannot be built leaves March's lines, and March's heading over them.
        period(d, "5");
        d.click("previewButton");
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[2].title, seen[1].title);
        EXPECT_GT(seen[2].lines, 0);
        d.click("endButton");
    }
    // Starts the count again, so that seen[0] is the team usage screen's first preview.
    seen.clear();
    auto* s = new ops::OperationScreen(*ops::find("queries.printTeamUsage"));
    Driver d(s);
    d.focus("yearBox").type("2025").leave();
    d.focus("monthBox").type("13");
    // The month box is left by moving straight to the team box, which is where the guard sits and
    // sends the cursor back.
    d.focus("teamBox");
    EXPECT_EQ(d.focusedName(), QStringLiteral("monthBox")) << "the team box wants a month first";
    d.focus("monthBox").type("3").leave();
    d.focus("teamBox").type("3").leave();
    ASSERT_GT(s->printTable().rowCount(), 0);
    d.click("previewButton");
    // Pressed twice to show that a preview does not change the heading for the next one.
    d.click("previewButton");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, QStringLiteral("2025 年3 月第三项目部材料用量统计表"));
    EXPECT_EQ(seen[1].title, seen[0].title);
    d.focus("monthBox").type("5").leave();
    // Emptied after the month is entered, so the one message expected below comes from leaving the
    // team box.
    d.messages().entries.clear();
    d.focus("teamBox").type("3").leave();
    EXPECT_EQ(d.messageTexts(), QStringList{"本月没进行汇总!"});
    d.click("endButton");
}

// A print to PDF goes into the export folder, named after the report and its period, a new
// name each time, and the clerk is told where it went.
TEST_F(PrintScreens, APrintToPdfGoesIntoTheExportFolderAndIsSaid) {
    QTemporaryDir saves;
    test::replaceForTest(queries::setExportFolder, saves.path());
    // Takes the place of the recorder from SetUp, so seen stays empty in this test. It hands the
    // path back through the same text argument that carries the error when printing fails.
    report::printRunner() = [](const report::Report& r, QWidget*, QString* said) {
        *said = report::pdfPathNamer()(r);
        // The file has to exist, so that the second print of the same report finds the first name
        // taken.
        QFile f(*said); // the dialog's print to file, as it writes
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return report::PrintOutcome::SavedToFile;
    };
    // Date and time to the second, then an optional number for names that would otherwise be
    // equal.
    const QRegularExpression stamp(QStringLiteral("-\\d{8}-\\d{6}(-\\d+)?\\.pdf$"));
    QStringList files;
    {
        auto* s = new ops::OperationScreen(*ops::find("queries.printSummary"));
        Driver d(s);
        period(d, "3");
        // An answer must be waiting before the click, because the message comes up while the click
        // is handled.
        d.answerNext({Answer::Ok});
        d.click("printButton");
        d.answerNext({Answer::Ok});
        d.click("printButton");
        ASSERT_EQ(d.messageTexts().size(), 2);
        for (const QString& m : d.messageTexts()) {
            ASSERT_TRUE(m.startsWith(QStringLiteral("打印完毕，PDF 文件保存在："))) << m.toStdString();
            // The path is what follows the first full-width colon of the message.
            files << m.mid(m.indexOf(QChar(u'：')) + 1);
        }
        d.click("endButton");
    }
    {
        auto* s = new ops::OperationScreen(*ops::find("queries.printLedger.all"));
        Driver d(s);
        period(d, "3");
        d.answerNext({Answer::Ok});
        d.click("printButton");
        ASSERT_FALSE(d.messageTexts().isEmpty());
        const QString m = d.messageTexts().last();
        files << m.mid(m.indexOf(QChar(u'：')) + 1);
        d.click("endButton");
    }
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].startsWith(saves.filePath(QStringLiteral("2025年3月材料汇总台帐-"))))
        << files[0].toStdString();
    // The ledger's name puts the title before the period; the summary's puts the period first.
    EXPECT_TRUE(files[2].startsWith(saves.filePath(QStringLiteral("材料明细帐2025年3月-")))) << files[2].toStdString();
    for (const QString& f : files) EXPECT_TRUE(stamp.match(f).hasMatch()) << f.toStdString();
    EXPECT_NE(files[0], files[1]) << "never the same name twice";
}

TEST_F(PrintScreens, CodeListsAndAPrinterThatFails) {
    auto* s = new ops::OperationScreen(*ops::find("queries.printTeams"));
    Driver d(s);
    // This list needs no period, so its lines are there as soon as the screen opens.
    EXPECT_EQ(d.rowCount("grid"), 20);
    EXPECT_EQ(d.cell("grid", 2, 1), QStringLiteral("第三项目部"));
    d.click("printButton");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, QStringLiteral("队伍编号信息"));
    // The recorder did set an error text, but the outcome was Printed, so nothing may be shown.
    EXPECT_TRUE(d.messageTexts().isEmpty());
    printerFails = true;
    d.click("printButton");
    EXPECT_EQ(d.messageTexts(), QStringList{"打印未能完成，请检查打印机"});
    d.click("endButton");
}

} // namespace
