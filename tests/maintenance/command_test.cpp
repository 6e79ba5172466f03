// SPDX-License-Identifier: GPL-3.0-or-later
// The data management commands, run as the real binary.

#include "fixture.h"
#include "support/process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace maintest;
using tess::test::Outcome;

namespace {

// Drives the program from outside: a command is started against an application folder made for the
// test, then judged by its exit code, its printed text and the files and rows it leaves. Program
// and test share nothing but that folder, so results are read back from disk through the fixture's
// helpers. Steps within a test build on one another, as a deletion leaves the snapshot that is
// restored later and an export makes the workbook that is imported. Code 0 stands for work done, 1
// for a request refused or not confirmed, 2 for arguments that cannot be accepted.
class Commands : public AppFixture {
protected:
    Outcome run(const QStringList& args) { return tess::test::tessaline(QStringList{"--app-dir", app.root()} + args); }
};

TEST_F(Commands, YearDeletionAsksUnlessToldYesAndRefusesAPatternForAYear) {
    // 2006 and 2016 are the years that 20*6 would hit as a wildcard. Each file holds its own name,
    // which lets the restore at the end be checked by content.
    lay({"2005WZ1.dbf", "2005MXKU.DBF", "2006WZ1.dbf", "2016WZ1.dbf"});
    const struct {
        QStringList args;
        int code;
    } kept[] = {{{"delete-year", "2005"}, 1},          // the question gets its default: Cancel
                {{"delete-year", "20*6", "--yes"}, 2}, // never a pattern
                {{"delete-year", "1999", "--yes"}, 2},
                {{"delete-year", "2005", "--force"}, 2}};
    for (const auto& k : kept) {
        const Outcome o = run(k.args);
        EXPECT_EQ(o.code, k.code) << k.args.join(' ').toStdString() << o.err.toStdString();
    }
    EXPECT_TRUE(QFile::exists(data("2005WZ1.dbf")));
    EXPECT_TRUE(QFile::exists(data("2006WZ1.dbf")));
    EXPECT_TRUE(QFile::exists(data("2016WZ1.dbf")));

    // Not while the program runs on the folder.
    {
        const int fd =
            ::open(QFile::encodeName(QDir(app.root()).filePath("tessaline.lock")).constData(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // flock ties the lock to this open descriptor, so the program, opening the file for
        // itself, finds it taken. LOCK_NB turns an unexpected holder into a failure here instead
        // of a hang.
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const Outcome held = run({"delete-year", "2005", "--yes"});
        ::close(fd);
        EXPECT_EQ(held.code, 1);
        // Empty output shows that the refusal comes before the question is even printed, although
        // --yes had answered it.
        EXPECT_TRUE(held.out.isEmpty());
        EXPECT_TRUE(QFile::exists(data("2005WZ1.dbf")));
    }

    const Outcome o = run({"delete-year", "2005", "--yes"});
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    // --yes answers the question but does not hide it: the warning is still printed ahead of the
    // result.
    EXPECT_EQ(o.out, "删除后数据不能恢复,确认吗!\n数据删除成功！！！\n");
    EXPECT_FALSE(QFile::exists(data("2005WZ1.dbf")));
    EXPECT_FALSE(QFile::exists(data("2005MXKU.DBF")));
    EXPECT_TRUE(QFile::exists(data("2006WZ1.dbf")));

    // Listed, and restored.
    const Outcome list = run({"snapshots"});
    ASSERT_EQ(list.code, 0);
    // A listing line is split by tabs and opens with the id, so the text up to the first tab is
    // the id of the first snapshot listed.
    const QString id = list.out.section('\t', 0, 0);
    EXPECT_TRUE(id.endsWith("delete-year")) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains("删除2005年数据"));
    EXPECT_EQ(run({"restore", id}).code, 1);
    EXPECT_FALSE(QFile::exists(data("2005WZ1.dbf")));
    const Outcome back = run({"restore", id, "--yes"});
    EXPECT_EQ(back.code, 0) << back.out.toStdString() << back.err.toStdString();
    EXPECT_EQ(readBytes(data("2005MXKU.DBF")), "2005MXKU.DBF");
    EXPECT_EQ(run({"restore", "nosuch", "--yes"}).code, 1);
}

TEST_F(Commands, BackupExportImportAndRowDeletion) {
    lay({"2005WZ3.dbf", "2005ye3.dbf"});
    const QString to = tmp.filePath("usb");
    QDir().mkpath(to);
    // The month is read as a number: 03 finds the files that end in 3.
    EXPECT_EQ(run({"backup", "2005", "03", to}).code, 0);
    EXPECT_TRUE(QFile::exists(QDir(to).filePath("2005ye3.dbf")));
    const Outcome same = run({"backup", "2005", "3", app.data()});
    EXPECT_EQ(same.code, 1);
    EXPECT_TRUE(same.out.startsWith("要备份的数据，已在"));
    EXPECT_EQ(run({"backup", "2005", "4", to}).code, 1);
    EXPECT_EQ(run({"backup", "2005", "3"}).code, 2);

    fill("kmdmku", {{"0101001", "圆钢", "Φ6", "吨", "YG6"}});
    const QString book = tmp.filePath("codes.xlsx");
    EXPECT_EQ(run({"export-codes", book}).code, 0);
    writeBytes(tmp.filePath("bad.xlsx"), "PK\x03\x04 not really");
    const QByteArray before = readBytes(catalogue::pathOf(app, u"kmdmku"));
    // The workbook cannot be read, so --clear must not have emptied the table by then; the byte
    // comparison that follows would show it.
    const Outcome bad = run({"import-codes", tmp.filePath("bad.xlsx"), "--clear"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(readBytes(catalogue::pathOf(app, u"kmdmku")), before);
    const Outcome good = run({"import-codes", book, "--clear", "--skip-header"});
    EXPECT_EQ(good.code, 0) << good.out.toStdString();
    EXPECT_EQ(good.out, "材料编号数据导入成功:\n共有材料1 种\n");
    EXPECT_EQ(rowsOf("kmdmku"), std::vector<QString>{"0101001|圆钢|Φ6|吨|YG6"});

    fill("hysfkku",
         {{"2005-03-01", "001", "现金", "10", "", "2005", "3"}, {"2005-04-01", "001", "现金", "10", "", "2005", "4"}});
    fill("cljhku", {{"2005", "3", "0101001", "1"}});
    EXPECT_EQ(run({"delete-payments", "2005", "3"}).code, 1); // not confirmed
    EXPECT_EQ(rowsOf("hysfkku").size(), 2u);
    // The typed 03 matches the row stored with month 3. The April row stays, which takes the count
    // from 2 to 1.
    const Outcome month = run({"delete-payments", "2005", "03", "--yes"});
    EXPECT_EQ(month.code, 0);
    EXPECT_EQ(month.out, "删除数据后，不再不能恢复，确认删除吗？\n删除了 1 行\n");
    EXPECT_EQ(rowsOf("hysfkku").size(), 1u);
    EXPECT_EQ(run({"delete-plans", "2005", "5", "--yes"}).code, 1); // no such rows
    // A year without a month is neither one month nor the whole table, so it is refused as an
    // argument error; with no period at all, as in the next call, the whole table goes.
    EXPECT_EQ(run({"delete-plans", "2005", "--yes"}).code, 2);
    EXPECT_EQ(run({"delete-plans", "--yes"}).code, 0);
    EXPECT_TRUE(rowsOf("cljhku").empty());
    EXPECT_EQ(rowsOf("hysfkku").size(), 1u);
}

TEST_F(Commands, AnImportWithARefusedRowWritesNothingAndADryRunPrintsThePreview) {
    fill("kmdmku", {{"0101001", "圆钢", "Φ6.5", "吨", "YG65"}});
    const QString sheet = tmp.filePath("s.csv");
    const QByteArray head = "日期,料单编号,材料编号,队伍,收支,单价,数量\n";
    writeBytes(sheet, head + "2025-03-02,R001,0101001,1,收,10,3\n2025-03-02,R001,0101001,1,收,10,\n");
    for (const QStringList& extra : {QStringList{"--dry-run"}, QStringList{}}) {
        const Outcome o = run(QStringList{"import-slips", sheet, "2025", "3"} + extra);
        EXPECT_EQ(o.code, 1) << o.err.toStdString();
        EXPECT_TRUE(o.out.contains("不能导入 第 3 行：数量为空")) << o.out.toStdString();
        EXPECT_FALSE(QFile::exists(data("2025WZ3.dbf")));
    }
    writeBytes(sheet, head + "2025-03-02,R001,0101001,1,收,10,3\n");
    Outcome o = run({"import-slips", sheet, "2025", "3", "--dry-run"});
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.out.contains("第 2 行：2025-03-02 | R001 |")) << o.out.toStdString();
    EXPECT_FALSE(QFile::exists(data("2025WZ3.dbf")));
    o = run({"import-slips", sheet, "2025", "3"});
    EXPECT_EQ(o.code, 0) << o.out.toStdString();
    EXPECT_EQ(o.out.trimmed(), "导入成功：1 行料单已写入 2025WZ3.dbf");
    // A second time the month has slips: refused unless --append (and then R001 is there already).
    o = run({"import-opening", sheet, "2025", "3", "--map", "收支"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(run({"import-slips", sheet, "13", "3"}).code, 2);
}

} // namespace
