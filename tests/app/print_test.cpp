// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline print, run as the real binary on a demo folder: each report to PDF, read back with
// pdftotext, and nothing stored changed.

#include "support/process.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace tess {
namespace {

using test::Outcome;

// Maps each file's path under root to a hash of its content. Hidden files and subfolders count
// too, so comparing two maps shows a file added, removed or rewritten with other bytes. A rewrite
// with the same bytes, or a new empty folder, does not show.
std::map<QString, QByteArray> digests(const QString& root) {
    std::map<QString, QByteArray> s;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        s[path] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }
    return s;
}

// The "-" makes pdftotext write to standard output, which is what the Outcome holds. Blanks are
// dropped because the extracted text can have them between spaced-out characters, so words looked
// for in the result must be written without blanks. Line breaks stay, and a phrase broken over two
// lines will not match.
QString pdfText(const QString& path) {
    const Outcome o = test::run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    return QString(o.out).remove(QLatin1Char(' '));
}

// The demo folder is built once and shared by the suite's tests, while scratch is new for each
// test. A test that puts something into the shared folder has to take it out again, or the tests
// after it print from a changed folder.
class PrintCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        // The order matters: the demo data first, then January and February posted, then each
        // month summarised. The February reports below read what these steps leave, and a failed
        // step ends the setup there.
        for (const QStringList& step : {QStringList{"demo"}, QStringList{"post", "2025", "1", "--through", "2025", "2"},
                                        QStringList{"summarise", "2025", "1"}, QStringList{"summarise", "2025", "2"}}) {
            const Outcome o = test::tessaline(QStringList{"--app-dir", folder->path()} + step);
            ASSERT_EQ(o.code, 0) << step.join(' ').toStdString() << o.out.toStdString() << o.err.toStdString();
        }
    }
    static void TearDownTestSuite() { delete folder; }
    Outcome print(const QStringList& args) {
        return test::tessaline(QStringList{"--app-dir", folder->path(), "print"} + args);
    }
    // PDFs go to scratch, outside the shared folder, so they never count as a change in digests().
    QString out(const char* name) const { return scratch.filePath(QString::fromUtf8(name)); }

    // Static because SetUpTestSuite runs before any fixture object exists.
    static QTemporaryDir* folder;
    QTemporaryDir scratch;
};
QTemporaryDir* PrintCommand::folder = nullptr;

TEST_F(PrintCommand, EachReportPrintsAndNothingStoredChanges) {
    const auto before = digests(folder->path());
    const struct {
        QStringList args;
        std::vector<const char*> words;
    } cases[] = {
        {{"slip", "2025", "2", "000001"}, {"材料单", "2025年2月", "料单号：000001", "合计金额（大写）：", "元"}},
        {{"codes"}, {"材料编号信息", "0101001", "圆钢"}},
        {{"teams"}, {"队伍编号信息", "第三项目部"}},
        {{"ledger", "2025", "2", "--code", "0101001", "--start", "5"},
         {"材料明细帐", "上年结转", "0101001", "第5页共5页"}},
        {{"ledger", "2025", "2"}, {"材料明细帐", "本月合计", "开累累计", "第1页共"}},
        {{"summary", "2025", "2"}, {"2025年2月材料汇总台帐", "0101小计", "总计"}},
        {{"team", "2025", "2", "--team", "3"}, {"2025年2月第三项目部材料用量统计表", "小计"}},
        {{"team", "2025", "2"}, {"材料用量统计表", "第三项目部", "第四项目部"}},
    };
    for (const auto& c : cases) {
        const QString pdf = out("r.pdf");
        const Outcome o = print(c.args + QStringList{"--pdf", pdf});
        // Every case writes the same r.pdf, so a failed print must stop the test here; otherwise
        // the words would be looked for in the previous case's PDF.
        ASSERT_EQ(o.code, 0) << c.args.join(' ').toStdString() << o.out.toStdString() << o.err.toStdString();
        const QString text = pdfText(pdf);
        for (const char* w : c.words)
            EXPECT_TRUE(text.contains(QString::fromUtf8(w))) << c.args.join(' ').toStdString() << ": " << w;
    }
    EXPECT_EQ(digests(folder->path()), before);
}

TEST_F(PrintCommand, BadInputGetsAClearMessage) {
    // Exit code 1 means well-formed arguments asking for data that is not there, such as month 9;
    // 2 means the arguments themselves are wrong, such as month 13, page 0 or a slip without its
    // number.
    const struct {
        QStringList args;
        int code;
        const char* message; // on standard output or error
    } cases[] = {
        {{"ledger", "2025", "9"}, 1, "2025年9月材料汇总台帐不存在!"},
        {{"ledger", "2024", "2"}, 1, "2024年明细帐不存在!"},
        {{"ledger", "2025", "2", "--code", "9999999"}, 1, "材料编号9999999科目库中不存在"},
        {{"ledger", "2025", "13"}, 2, "月份须为 1 到 12"},
        {{"ledger", "2025", "2", "--start", "0"}, 2, "起始页号"},
        {{"summary", "2025", "9"}, 1, "本月材料汇总帐台不存在!"},
        {{"team", "2025", "9"}, 1, "本月没进行汇总!"},
        {{"slip", "2024", "2", "000001"}, 1, "2024年2月的料单文件不存在"},
        {{"slip", "2025", "2"}, 2, "用法"},
    };
    for (const auto& c : cases) {
        const Outcome o = print(c.args + QStringList{"--pdf", out("x.pdf")});
        EXPECT_EQ(o.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE((o.out + o.err).contains(QString::fromUtf8(c.message)))
            << c.args.join(' ').toStdString() << ": " << (o.out + o.err).toStdString();
        // A refused print must not leave even an empty PDF behind.
        EXPECT_FALSE(QFile::exists(out("x.pdf"))) << c.args.join(' ').toStdString();
    }
    // Neither a file nor a printer is given, which is a usage error just like giving both.
    const Outcome noPdf = print({"codes"});
    EXPECT_EQ(noPdf.code, 2);
    EXPECT_EQ(print({"codes", "--pdf", out("x.pdf"), "--printer", "办公室"}).code, 2)
        << "a file or a printer, not both";

    // A queue CUPS does not know prints nothing and says so.
    const Outcome noQueue = print({"codes", "--printer", "无此打印机-tessaline"});
    EXPECT_EQ(noQueue.code, 1);
    EXPECT_TRUE(noQueue.err.contains(QStringLiteral("没有名为 无此打印机-tessaline 的打印机")))
        << noQueue.err.toStdString();

    // The parent folder does not exist in scratch. The arguments are well formed, so the code is
    // 1, not 2.
    const Outcome unwritable = print({"codes", "--pdf", out("无此文件夹/x.pdf")});
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_TRUE(unwritable.err.contains(QStringLiteral("无法写入 PDF 文件"))) << unwritable.err.toStdString();
}

// An unknown slip number in a month that has a slip file is no error, unlike a month without one:
// the form prints with a total of 0.00, and the amount in words is just the closing 整.
TEST_F(PrintCommand, ASlipWithoutLinesPrintsTheEmptyForm) {
    const Outcome o = print({"slip", "2025", "2", "ZZZ", "--pdf", out("e.pdf")});
    ASSERT_EQ(o.code, 0) << o.err.toStdString();
    const QString text = pdfText(out("e.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("合计金额（大写）：整"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("合计：0.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("料单号：ZZZ")));
}

TEST_F(PrintCommand, AnOfficeLayoutFileAmendsTheReportAndADamagedOneIsSaid) {
    QTemporaryDir app;
    ASSERT_EQ(test::tessaline({"--app-dir", app.path(), "init"}).code, 0);
    // An empty print table runs the layout: the form with its headings and no lines.
    const Outcome empty = test::tessaline({"--app-dir", app.path(), "print", "codes", "--pdf", out("c.pdf")});
    ASSERT_EQ(empty.code, 0) << empty.out.toStdString() << empty.err.toStdString();
    EXPECT_TRUE(pdfText(out("c.pdf")).contains(QStringLiteral("材料编号信息")));
    const Outcome noTeam = print({"team", "2025", "2", "--team", "88", "--pdf", out("t.pdf")});
    ASSERT_EQ(noTeam.code, 0) << noTeam.out.toStdString() << noTeam.err.toStdString();
    // With no lines for team 88 the title carries no team name: the month is followed directly by
    // the report's name, where team 3 gets 第三项目部 in between.
    EXPECT_TRUE(pdfText(out("t.pdf")).contains(QStringLiteral("2025年2月材料用量统计表")));

    // The built-in layout written out, its title changed, read back.
    const QString file = folder->filePath(QStringLiteral("材料编号报表.json"));
    ASSERT_EQ(test::tessaline({"print", "layout", "材料编号报表", file}).code, 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray json = f.readAll();
    f.close();
    // The quotes are part of the match, so only a whole JSON string is replaced. If the layout no
    // longer holds this title, nothing changes and the check on the new title fails.
    json.replace("\"材料编号信息\"", "\"本处材料编号一览\"");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
    // Closed before printing, so that the other process finds the whole text on disk.
    f.close();
    Outcome o = print({"codes", "--pdf", out("c.pdf")});
    ASSERT_EQ(o.code, 0) << o.err.toStdString();
    EXPECT_TRUE(pdfText(out("c.pdf")).contains(QStringLiteral("本处材料编号一览")));

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // JSON cut off after a key, so it cannot be parsed.
    f.write("{\"title\": ");
    f.close();
    o = print({"codes", "--pdf", out("c.pdf")});
    // Removed before the checks below, since a failed ASSERT leaves the test at once and the
    // folder is shared.
    QFile::remove(file);
    ASSERT_EQ(o.code, 0) << o.err.toStdString();
    // A damaged layout is only a warning: it goes to standard output, the exit code stays 0, and
    // the report comes out with the built-in title.
    EXPECT_TRUE(o.out.contains(QStringLiteral("报表格式文件 材料编号报表.json 有误"))) << o.out.toStdString();
    EXPECT_TRUE(pdfText(out("c.pdf")).contains(QStringLiteral("材料编号信息")));
}

} // namespace
} // namespace tess
