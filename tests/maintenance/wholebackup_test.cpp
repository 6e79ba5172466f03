// SPDX-License-Identifier: GPL-3.0-or-later
// The whole folder in one archive: what it holds, its check against the manifest, its restore
// as one step over a folder or into an empty one, and the reminder of its age.

#include "fixture.h"
#include "maintenance/wholebackup.h"
#include "store/commit.h"
#include "support/process.h"

#include <zip.h>

using namespace maintest;
using namespace tess::maintenance;

namespace {

// Backs up a small application folder, damages or restores the archive, and compares the folder's
// contents by name and bytes before and after. The tests call the backup functions directly, and
// the last one goes through the command line.
class WholeBackupTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        fill("kmdmku", {{"0101001", "圆钢"}, {"0101002", "螺纹钢"}});
        // These files hold their own names as their bytes, which gives each a known content and
        // size.
        lay({"2025WZ3.CDX", "2025ye3.cdx", "notes.txt"});
        fill("sgdwku", {{"3", "第三施工队"}});
        // The archive sits beside the application folder, since backupAll refuses a place inside
        // it. The usb folder is made here because a missing one is refused too.
        archive = tmp.filePath("usb/whole.zip");
        QDir().mkpath(tmp.filePath("usb"));
    }
    // Every file of the folder and its data folder with its bytes, as the archive should hold them.
    std::map<QString, QByteArray> folder(const tess::AppDir& dir) const {
        std::map<QString, QByteArray> out;
        // Only files directly in the two folders are read, not those in subfolders. Names are
        // relative to the root, as in data/kmdmku.dbf, so folders in different places can be
        // compared.
        for (const auto& [d, prefix] :
             {std::pair{dir.root(), QString()}, std::pair{dir.data(), QStringLiteral("data/")}})
            for (const QString& n : QDir(d).entryList(QDir::Files, QDir::Name))
                if (n != "tessaline.lock" && n != "lastbackup.txt") out[prefix + n] = readBytes(QDir(d).filePath(n));
        return out;
    }
    // Puts other bytes into one member of the archive, its manifest left as it was.
    void replaceMember(const char* name, const QByteArray& bytes) {
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(archive).constData(), 0, &code);
        ASSERT_TRUE(z);
        // libzip does not copy the buffer and reads it as late as zip_close, so the bytes must
        // outlive that call. Being static, they also survive an early return from a failed ASSERT.
        static QByteArray keep;
        keep = bytes;
        zip_source_t* s = zip_source_buffer(z, keep.constData(), zip_uint64_t(keep.size()), 0);
        const zip_int64_t at = zip_name_locate(z, name, 0);
        ASSERT_GE(at, 0) << name;
        ASSERT_EQ(zip_file_replace(z, zip_uint64_t(at), s, 0), 0);
        // The archive on disk changes only here; until then the replacement is merely pending.
        ASSERT_EQ(zip_close(z), 0);
    }
    QString archive;
};

TEST_F(WholeBackupTest, AnArchiveHoldsEveryFileAndRestoresOverTheFolderAfterASnapshot) {
    const auto before = folder(app);
    WholeBackup b;
    QString e;
    ASSERT_TRUE(backupAll(app, archive, &b, &e)) << e.toStdString();
    // The count matches the folder's files, so the manifest, itself a member of the archive, is
    // not included in it.
    EXPECT_EQ(b.files, int(before.size()));
    EXPECT_TRUE(verifyBackup(archive).isEmpty()) << verifyBackup(archive).join('\n').toStdString();
    ASSERT_TRUE(lastWholeBackup(app));
    EXPECT_EQ(lastWholeBackup(app)->archive, QFileInfo(archive).absoluteFilePath());

    // Later work: a table changed, a month added.
    fill("kmdmku", {{"0909009", "新材料"}});
    writeBytes(data("2025WZ4.dbf"), "april");
    // A second backup makes later.zip the last one recorded, so a restore from the first would
    // show if it touched that record.
    ASSERT_TRUE(backupAll(app, tmp.filePath("usb/later.zip"), nullptr, &e)) << e.toStdString();
    WholeRestore r;
    ASSERT_TRUE(restoreAll(app, archive, &r, &e)) << e.toStdString();
    EXPECT_EQ(lastWholeBackup(app)->archive, QFileInfo(tmp.filePath("usb/later.zip")).absoluteFilePath())
        << "a restore never sets the last backup back";
    auto after = folder(app);
    // erase returns 1 only if the file was still there. Once it is taken out, the rest must equal
    // the state at the first backup.
    EXPECT_EQ(after.erase("data/2025WZ4.dbf"), 1u) << "a file the backup does not hold is left";
    EXPECT_EQ(after, before);
    EXPECT_EQ(r.untouched, QStringList{"data/2025WZ4.dbf"});
    ASSERT_FALSE(r.snapshot.isEmpty());
    const auto snap = tess::snapshots::find(app, r.snapshot);
    ASSERT_TRUE(snap);
    // The snapshot keeps the changed table that the restore replaced, so the restore can be
    // undone.
    EXPECT_TRUE(snap->files.contains("data/kmdmku.dbf")) << snap->files.join(',').toStdString();
    EXPECT_FALSE(QFileInfo::exists(tess::commit::journalPath(app)));
}

TEST_F(WholeBackupTest, IntoAnEmptyFolderTheBackupIsTheFolder) {
    QString e;
    ASSERT_TRUE(backupAll(app, archive, nullptr, &e)) << e.toStdString();
    const tess::AppDir fresh(tmp.filePath("fresh"));
    QDir().mkpath(fresh.root());
    WholeRestore r;
    ASSERT_TRUE(restoreAll(fresh, archive, &r, &e)) << e.toStdString();
    EXPECT_EQ(folder(fresh), folder(app));
    // An empty folder has nothing to keep, so no snapshot is taken.
    EXPECT_TRUE(r.snapshot.isEmpty());
    // The program's own check runs as a separate process over the restored folder and must exit
    // with 0.
    const auto check = tess::test::tessaline({"--app-dir", fresh.root(), "check"});
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
}

TEST_F(WholeBackupTest, ADamagedOrForeignArchiveIsRefusedAndNothingChanges) {
    QString e;
    ASSERT_TRUE(backupAll(app, archive, nullptr, &e)) << e.toStdString();
    const QByteArray good = readBytes(archive);
    // The folder now differs from the archive, so a restore that went ahead despite the damage
    // would show in the comparison with now.
    fill("kmdmku", {{"0909009", "新材料"}});
    const auto now = folder(app);
    // Each case pairs a way to damage the archive with words that must appear among the faults
    // reported.
    const struct {
        const char* what;
        std::function<void()> damage;
        const char* says;
    } cases[] = {
        {"a member's bytes changed", [&] { replaceMember("data/kmdmku.dbf", "other"); }, "data/kmdmku.dbf 的大小"},
        {"same size, other bytes",
         [&] {
             // Only the first byte differs, 2 becoming X, so the size still agrees and the
             // checksum alone can tell.
             QByteArray b = readBytes(QDir(app.data()).filePath("2025ye3.cdx"));
             b[0] = 'X';
             replaceMember("data/2025ye3.cdx", b);
         },
         "data/2025ye3.cdx 的校验和与清单不符"},
        {"a name that leaves the folder",
         [&] {
             // The whole manifest is replaced by one whose single entry points outside the folder;
             // the name itself must be refused.
             replaceMember(kManifestName.toUtf8().constData(),
                           QByteArray("tessaline-whole-backup 1\t2027-01-01T00:00:00\n") + QByteArray(64, 'a') +
                               "\t1\t../evil\n");
         },
         "../evil 不是本系统的文件"},
        {"no manifest", [&] { writeBytes(archive, "not a zip"); }, "无法打开备份文件"},
    };
    for (const auto& c : cases) {
        // Starts each case from the intact archive, so that damage does not pile up from one to
        // the next.
        writeBytes(archive, good);
        c.damage();
        const QStringList faults = verifyBackup(archive);
        ASSERT_FALSE(faults.isEmpty()) << c.what;
        EXPECT_TRUE(faults.join('\n').contains(QString::fromUtf8(c.says)))
            << c.what << ": " << faults.join('\n').toStdString();
        EXPECT_FALSE(restoreAll(app, archive, nullptr, &e)) << c.what;
        EXPECT_EQ(folder(app), now) << c.what;
    }
    // The path resolves to a file beside the application folder, where the forged entry would have
    // landed.
    EXPECT_FALSE(QFileInfo::exists(QDir(app.root()).filePath("../evil")));
}

TEST_F(WholeBackupTest, AnArchiveIsNeverPutInsideTheFolderAndAFailedOneLeavesNothing) {
    QString e;
    EXPECT_FALSE(backupAll(app, QDir(app.root()).filePath("self.zip"), nullptr, &e));
    EXPECT_TRUE(e.contains("不能放在本系统的文件夹")) << e.toStdString();
    EXPECT_FALSE(backupAll(app, QDir(app.data()).filePath("x.zip"), nullptr, &e));
    // A destination folder that does not exist is an error; it is not created.
    EXPECT_FALSE(backupAll(app, tmp.filePath("nowhere/x.zip"), nullptr, &e));
    EXPECT_TRUE(e.contains("不存在")) << e.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(app.root()).filePath("self.zip")));
    EXPECT_TRUE(QDir(tmp.filePath("usb")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(WholeBackupTest, TheReminderComesWhenTheLastBackupIsOlderThanTheSetting) {
    // The time is passed in, so age can be tested without waiting: with a limit of 7 days, 6 days
    // later gives an empty text and 8 days later the reminder.
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(backupReminder(app, 7, now), "本系统的数据还没有做过全部数据备份，现在备份吗？");
    QString e;
    ASSERT_TRUE(backupAll(app, archive, nullptr, &e)) << e.toStdString();
    EXPECT_EQ(backupReminder(app, 7, now.addDays(6)), "");
    EXPECT_EQ(backupReminder(app, 7, now.addDays(8)),
              QStringLiteral("上次全部数据备份是 8 天前（%1），现在备份吗？").arg(now.toString("yyyy-MM-dd")));
    EXPECT_EQ(backupReminder(app, 0, now.addDays(800)), "") << "0 turns it off";
}

TEST_F(WholeBackupTest, TheCommandsSayWhatTheyDidAndRestoreWantsYes) {
    // Each call starts the program anew on the fixture's folder, so only what is on disk carries
    // over between commands.
    const auto run = [&](const QStringList& a) {
        return tess::test::tessaline(QStringList{"--app-dir", app.root()} + a);
    };
    auto r = run({"backup-all", archive});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("全部数据备份成功：")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QFileInfo(archive).absoluteFilePath())) << r.out.toStdString();
    r = run({"verify-backup", archive});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith("备份文件完好：")) << r.out.toStdString();
    // Without --yes the restore is refused with exit code 2; the same command with it succeeds
    // below.
    EXPECT_EQ(run({"restore-all", archive}).code, 2);
    r = run({"restore-all", archive, "--yes"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("已从备份恢复")) << r.out.toStdString();
}

} // namespace
