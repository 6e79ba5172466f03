// SPDX-License-Identifier: GPL-3.0-or-later
// Backup of a month and deletion of a year: the exact file sets, the refusals, the snapshot.

#include "fixture.h"
#include "maintenance/datafiles.h"

using namespace maintest;
using namespace tess::maintenance;

namespace {

// A data folder with two years, odd letter cases, companion files, files without extension
// and files of no period.
const QStringList kFolder = {
    "2005WZ1.dbf", "2005ye1.dbf",  "2005hz1.dbf",  "2005HZ1.CDX",  "2005WZ10.dbf", "2005YE11.DBF", "2005hz12.dbf",
    "2005YE3.DBF", "2005wz3.DBF",  "2005MXKU.DBF", "2005mxku.cdx", "2004YE12.DBF", "2004HZ12.DBF", "2006WZ1.dbf",
    "2006ye1.dbf", "2006MXKU.DBF", "x2005WZ1.dbf", "notes.txt",    "2005WZ3",      "2005MXKU",     "2005WZ123",
};

// Lays kFolder into the fresh data folder beside the tables already there. The names that must not
// be picked up, such as x2005WZ1.dbf, notes.txt and the files of other years, are then present in
// every test.
class DataFiles : public AppFixture {
protected:
    void SetUp() override {
        // The data folder exists only after the base class has run.
        AppFixture::SetUp();
        lay(kFolder);
    }
    // Lies beside the application folder, not inside it. Calling it again is harmless, since
    // mkpath accepts a folder that already exists.
    QString target() {
        const QString t = tmp.filePath(QStringLiteral("backup"));
        QDir().mkpath(t);
        return t;
    }
};

TEST_F(DataFiles, BackupCopiesTheMonthsFilesAndTheYearDetailAndNothingElse) {
    const struct {
        int year, month;
        QStringList files;
    } cases[] = {
        // Month 1 never takes months 10 to 12.
        {2005,
         1,
         {"2005HZ1.CDX", "2005MXKU.DBF", "2005WZ1.dbf", "2005hz1.dbf", "2005mxku.cdx", "2005ye1.dbf", "2005MXKU"}},
        {2005, 3, {"2005MXKU.DBF", "2005YE3.DBF", "2005mxku.cdx", "2005wz3.DBF", "2005WZ3", "2005MXKU"}},
        {2005, 11, {"2005MXKU.DBF", "2005YE11.DBF", "2005mxku.cdx", "2005MXKU"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sorted(backupFiles(app.data(), {c.year, c.month})), sorted(c.files)) << c.month;
    }

    // The copy itself, into a folder that already holds an older copy under another letter case.
    const QString to = target();
    writeBytes(QDir(to).filePath("2005ye1.DBF"), "old");
    ASSERT_EQ(backupMonth(app, {2005, 1}, to, messages), BackupResult::Done);
    // Where the copies went, for the clerk to find them.
    EXPECT_EQ(messages.texts(), QStringList{"数据备份成功！已备份到 " + QDir(to).canonicalPath() + "（7 个文件）"});
    // Only the copies: nothing staged or journalled is left beside them.
    EXPECT_EQ(sorted(QDir(to).entryList(QDir::Files | QDir::Hidden)),
              sorted({"2005HZ1.CDX", "2005MXKU.DBF", "2005WZ1.dbf", "2005hz1.dbf", "2005mxku.cdx", "2005ye1.DBF",
                      "2005MXKU"}));
    EXPECT_EQ(readBytes(QDir(to).filePath("2005ye1.DBF")), "2005ye1.dbf");
    EXPECT_EQ(readBytes(QDir(to).filePath("2005MXKU.DBF")), "2005MXKU.DBF");
    EXPECT_EQ(dataFiles(), sorted(kFolder + QStringList{"cljhclku.dbf", "cljhku.dbf", "clyscj.dbf", "hfjs.dbf",
                                                        "hkfkhz.dbf", "hkhz.dbf", "hysbmku.dbf", "hysfkku.dbf",
                                                        "kmdmku.dbf", "sgdwku.dbf", "ysdj.dbf"}));
}

TEST_F(DataFiles, BackupWithoutAYearDetailCopiesTheMonthAlone) {
    QFile::remove(data("2006MXKU.DBF"));
    const QString to = target();
    ASSERT_EQ(backupMonth(app, {2006, 1}, to, messages), BackupResult::Done);
    EXPECT_EQ(sorted(QDir(to).entryList(QDir::Files)), sorted({"2006WZ1.dbf", "2006ye1.dbf"}));
    EXPECT_EQ(messages.texts(), QStringList{"数据备份成功！已备份到 " + QDir(to).canonicalPath() + "（2 个文件）"});
}

TEST_F(DataFiles, BackupRefusesAMissingMonthAndTheDataFolderItself) {
    const QString to = target();
    // The folder does hold 2005MXKU.DBF, but a year's detail file alone does not count as data for
    // month 2.
    EXPECT_EQ(backupMonth(app, {2005, 2}, to, messages), BackupResult::NoData);
    EXPECT_EQ(messages.texts(), QStringList{"要备份的数据不存在！！！"});

    // The data folder however it is spelt: another letter case of the path is not the folder
    // on this file system, but a trailing "/." and a link to it are.
    QFile::link(app.data(), tmp.filePath("link"));
    for (const QString& same : {app.data(), app.data() + "/.", tmp.filePath("link")}) {
        messages.entries.clear();
        EXPECT_EQ(backupMonth(app, {2005, 1}, same, messages), BackupResult::DataFolder) << same.toStdString();
        // The message repeats the path as the caller gave it, not the folder it resolves to.
        EXPECT_EQ(messages.texts(), QStringList{"要备份的数据，已在" + same + "子目录下，请选择其它目录！！！"});
    }
    EXPECT_TRUE(QDir(to).isEmpty());
    // A file copied onto itself could end up empty, so the content is checked and not just the
    // name.
    EXPECT_EQ(readBytes(data("2005ye1.dbf")), "2005ye1.dbf");
}

TEST_F(DataFiles, YearDeletionRemovesTheYearsFilesAfterASnapshot) {
    ASSERT_EQ(deleteYear(app, 2005, messages), DeleteYearResult::Deleted);
    EXPECT_EQ(messages.texts(), (QStringList{"删除后数据不能恢复,确认吗!", "数据删除成功！！！"}));
    EXPECT_EQ(int(messages.entries[0].kind), 1);
    const QStringList year = {"2005WZ1.dbf",  "2005ye1.dbf",  "2005hz1.dbf", "2005HZ1.CDX", "2005WZ10.dbf",
                              "2005YE11.DBF", "2005hz12.dbf", "2005YE3.DBF", "2005wz3.DBF", "2005MXKU.DBF",
                              "2005mxku.cdx", "2005WZ3",      "2005MXKU"};
    for (const QString& f : kFolder) EXPECT_EQ(QFile::exists(data(f)), !year.contains(f)) << f.toStdString();
    EXPECT_TRUE(QFile::exists(data("kmdmku.dbf")));

    const auto snaps = snapshots::list(app);
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].action, "delete-year");
    QStringList kept;
    for (const QString& f : year) kept << "data/" + f;
    EXPECT_EQ(sorted(snaps[0].files), sorted(kept));
    EXPECT_EQ(readBytes(snapshots::folder(app) + "/" + snaps[0].id + "/files/data/2005MXKU.DBF"), "2005MXKU.DBF");
}

// Deletion goes in a fixed order: look for the year's data, ask, save the snapshot, remove the
// files. Each part stops it one stage later than the one before, and the folder listing at the end
// covers all three.
TEST_F(DataFiles, YearDeletionStopsWithoutDataAnswerOrSnapshot) {
    const QStringList before = dataFiles();
    // No month slip file of the year: no question at all.
    EXPECT_EQ(deleteYear(app, 2007, messages), DeleteYearResult::NoData);
    EXPECT_EQ(messages.texts(), QStringList{"2007年数据不存在！"});

    messages.entries.clear();
    messages.script({Answer::Cancel});
    EXPECT_EQ(deleteYear(app, 2005, messages), DeleteYearResult::Cancelled);
    EXPECT_EQ(messages.texts(), QStringList{"删除后数据不能恢复,确认吗!"});
    // The snapshot is taken only after the answer, so a cancel leaves none.
    EXPECT_TRUE(snapshots::list(app).empty());

    blockSnapshots();
    messages.entries.clear();
    EXPECT_EQ(deleteYear(app, 2005, messages), DeleteYearResult::Failed);
    // The question and then the failure: consent had been given when the snapshot could not be
    // saved.
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts()[1].startsWith("快照保存失败，操作已停止：")) << messages.texts()[1].toStdString();
    EXPECT_EQ(dataFiles(), before);
}

// Blanks around the number are dropped, 2000 itself is accepted and 1999 is not. Wildcards, three
// or five digits and an empty text give no year, so a pattern cannot get as far as choosing files.
TEST(YearBox, OnlyFourDigitsFrom2000AreAYear) {
    const struct {
        const char* text;
        std::optional<int> year;
    } cases[] = {{"2005", 2005},         {" 2000 ", 2000},      {"1999", std::nullopt},  {"20*6", std::nullopt},
                 {"2?05", std::nullopt}, {"205", std::nullopt}, {"20055", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(yearOf(c.text), c.year) << c.text;
}

} // namespace
