// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshots: routine ones kept to the last 20, the others their stated time; restored after keeping the present, taken
// before re-posting.

#include "fixture.h"
#include "maintenance/restore.h"
#include "period/posting.h"
#include "store/commit.h"
#include "support/folder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace maintest;

namespace {

// These tests work on the snapshot store directly, without screens: files are recorded, changed or
// removed, put back and compared byte for byte. A snapshot notes both the files it kept and the
// names that were absent, so a restore can rewrite the first and remove the second. A restore
// first takes a snapshot of the present, which adds to the list and can itself be restored. The
// posting tests then check when a posting takes a snapshot and that it stops if none can be saved.
class Snapshots : public AppFixture {};

TEST_F(Snapshots, OnlyTheLastTwentyRoutineOnesAreKeptNewestFirst) {
    lay({"2005WZ1.dbf"});
    QStringList ids;
    for (int i = 0; i < 25; ++i) {
        writeBytes(data("2005WZ1.dbf"), QByteArray::number(i));
        QString e;
        const auto id = snapshots::take(app, "repost", QStringLiteral("第%1次").arg(i), {"data/2005WZ1.dbf"}, &e);
        ASSERT_TRUE(id) << e.toStdString();
        ids << *id;
    }
    const auto all = snapshots::list(app);
    ASSERT_EQ(all.size(), 20u);
    EXPECT_EQ(all.front().id, ids.last());
    EXPECT_EQ(all.back().id, ids[5]);
    EXPECT_EQ(all.back().title, "第5次");
    // Snapshots of one second are told apart, and the folder holds nothing but the twenty.
    EXPECT_EQ(QDir(snapshots::folder(app)).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), 20);
    EXPECT_TRUE(all.front().id.contains("repost"));
}

TEST_F(Snapshots, RestorePutsTheFilesBackAfterKeepingThePresent) {
    lay({"2005ye3.dbf", "2005MXKU.DBF"});
    fill("kmdmku", {{"0101001", "圆钢"}});
    const QByteArray codes = readBytes(catalogue::pathOf(app, u"kmdmku"));
    QString e;
    // A file named but absent then (a detail file the action went on to create) is removed again.
    const auto id =
        snapshots::take(app, "repost", "重新登帐",
                        {"data/2005YE3.DBF", "data/2005mxku.dbf", "data/2005hz3.dbf", "data/kmdmku.dbf"}, &e);
    ASSERT_TRUE(id) << e.toStdString();
    const auto taken = snapshots::find(app, *id);
    ASSERT_TRUE(taken);
    // The names were asked for as 2005YE3.DBF and 2005mxku.dbf but are recorded as they stand on
    // disk, in the order asked. A name that is not found keeps the spelling it was asked for with.
    EXPECT_EQ(taken->files, (QStringList{"data/2005ye3.dbf", "data/2005MXKU.DBF", "data/kmdmku.dbf"}));
    EXPECT_EQ(taken->absent, QStringList{"data/2005hz3.dbf"});

    writeBytes(data("2005ye3.dbf"), "changed");
    QFile::remove(data("2005MXKU.DBF"));
    // Made in capitals although the snapshot noted 2005hz3.dbf as absent, so its removal has to
    // ignore case.
    writeBytes(data("2005HZ3.DBF"), "made later");
    QFile::remove(catalogue::pathOf(app, u"kmdmku"));

    messages.script({Answer::Cancel});
    EXPECT_EQ(tess::maintenance::restoreSnapshot(app, *id, messages), tess::maintenance::RestoreResult::Cancelled);
    // Cancel must come before anything is written, so the changed bytes are still there.
    EXPECT_EQ(readBytes(data("2005ye3.dbf")), "changed");

    messages.entries.clear();
    ASSERT_EQ(tess::maintenance::restoreSnapshot(app, *id, messages), tess::maintenance::RestoreResult::Restored);
    EXPECT_EQ(messages.texts().last(), "快照恢复成功！");
    EXPECT_EQ(readBytes(data("2005ye3.dbf")), "2005ye3.dbf");
    EXPECT_EQ(readBytes(data("2005MXKU.DBF")), "2005MXKU.DBF");
    EXPECT_FALSE(QFile::exists(data("2005HZ3.DBF")));
    EXPECT_EQ(readBytes(catalogue::pathOf(app, u"kmdmku")), codes);

    // The present state before the restore is a snapshot of its own, and undoes it.
    const auto all = snapshots::list(app);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].action, "restore");
    // Two of the four files existed just before the restore, and these are the ones kept. The
    // other two were missing then, which is why undoing the restore removes 2005MXKU.DBF again.
    // The lists are sorted because their order is not at issue here.
    EXPECT_EQ(sorted(all[0].files), sorted({"data/2005HZ3.DBF", "data/2005ye3.dbf"}));
    QString e2;
    // The store's own restore takes no messages and so asks nothing, unlike restoreSnapshot above.
    ASSERT_TRUE(snapshots::restore(app, all[0].id, &e2)) << e2.toStdString();
    EXPECT_EQ(readBytes(data("2005ye3.dbf")), "changed");
    EXPECT_FALSE(QFile::exists(data("2005MXKU.DBF")));
    EXPECT_EQ(readBytes(data("2005HZ3.DBF")), "made later");
}

TEST_F(Snapshots, TheOldestOfTwentyCanStillBeRestoredAndIsKept) {
    lay({"2005WZ1.dbf"});
    QString e;
    const auto oldest = snapshots::take(app, "repost", "最早", {"data/2005WZ1.dbf"}, &e);
    ASSERT_TRUE(oldest);
    writeBytes(data("2005WZ1.dbf"), "later");
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(snapshots::take(app, "repost", "后来", {"data/2005WZ1.dbf"}, &e));
    ASSERT_TRUE(snapshots::restore(app, *oldest, &e)) << e.toStdString();
    EXPECT_EQ(readBytes(data("2005WZ1.dbf")), "2005WZ1.dbf");
    EXPECT_TRUE(snapshots::find(app, *oldest));
    const auto all = snapshots::list(app);
    ASSERT_EQ(all.size(), 21u); // the twenty routine ones and the one that undoes the restore
    EXPECT_EQ(all.front().action, "restore");
    EXPECT_EQ(all.back().id, *oldest);
}

// After a year deletion, routine work never pushes its snapshot out: the snapshots of the
// actions that destroy much are kept their stated time, or until the clerk removes them.
TEST_F(Snapshots, DestructiveOnesAreKeptApartFromRoutineOnes) {
    lay({"2026WZ1.dbf", "2026ye1.dbf"});
    QString e;
    const auto deleted = snapshots::take(app, "delete-year", "删除2026年数据", {"data/2026WZ1.dbf"}, &e);
    ASSERT_TRUE(deleted);
    for (int i = 0; i < 22; ++i) ASSERT_TRUE(snapshots::take(app, "repost", "重新登帐", {"data/2026ye1.dbf"}, &e));
    auto all = snapshots::list(app);
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& s) { return s.routine; }), 20);
    const auto kept = snapshots::find(app, *deleted);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->routine);
    EXPECT_EQ(kept->keptUntil, kept->taken.date().addDays(snapshots::kKeptDays));
    QFile::remove(data("2026WZ1.dbf"));
    ASSERT_TRUE(snapshots::restore(app, *deleted, &e)) << e.toStdString();
    EXPECT_EQ(readBytes(data("2026WZ1.dbf")), "2026WZ1.dbf");

    // Past its time it goes with the next snapshot taken.
    const QString manifest = snapshots::folder(app) + "/" + *deleted + "/manifest.json";
    QJsonObject m = QJsonDocument::fromJson(readBytes(manifest)).object();
    m["taken"] = QDateTime::currentDateTime().addDays(-snapshots::kKeptDays - 1).toString(Qt::ISODateWithMs);
    writeBytes(manifest, QJsonDocument(m).toJson());
    ASSERT_TRUE(snapshots::take(app, "repost", "重新登帐", {"data/2026ye1.dbf"}, &e));
    EXPECT_FALSE(snapshots::find(app, *deleted));

    // The clerk removes one.
    const QString gone = snapshots::list(app)[1].id;
    ASSERT_TRUE(snapshots::remove(app, gone, &e)) << e.toStdString();
    EXPECT_FALSE(snapshots::find(app, gone));
    EXPECT_FALSE(snapshots::remove(app, "../data", &e));
    EXPECT_FALSE(snapshots::remove(app, "20260101-000000-none", &e));
}

// A run killed while it took a snapshot leaves a half-written one: the next run that holds the
// folder removes it, and nothing else of the snapshots folder.
TEST_F(Snapshots, HalfWrittenOnesOfKilledRunsAreRemoved) {
    lay({"2005WZ1.dbf"});
    const QString root = snapshots::folder(app);
    const QString ours = root + "/.partial-20261221-030900-delete-year";
    const QString ours2 = root + "/.partial-20261221-030900-repost-2";
    ASSERT_TRUE(QDir().mkpath(ours + "/files/data"));
    ASSERT_TRUE(QDir().mkpath(ours2 + "/files"));
    writeBytes(ours + "/files/data/2005WZ1.dbf", "half");
    // Not of our making: a name we never give, a user's folder, a link to a folder elsewhere.
    const QStringList others{root + "/.partial-notes", root + "/.partial-20261221-030900-delete-year.bak",
                             root + "/.partial-20261221-030900-unknown"};
    for (const QString& o : others) ASSERT_TRUE(QDir().mkpath(o));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("elsewhere")));
    writeBytes(tmp.filePath("elsewhere/keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(tmp.filePath("elsewhere"), root + "/.partial-20261221-030901-delete-year"));

    QStringList notes;
    QString e;
    ASSERT_TRUE(commit::prepareFolder(app, &notes, &e)) << e.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ours));
    EXPECT_FALSE(QFileInfo::exists(ours2));
    for (const QString& o : others) EXPECT_TRUE(QFileInfo(o).isDir()) << o.toStdString();
    EXPECT_EQ(readBytes(tmp.filePath("elsewhere/keep.txt")), "keep");

    // Taking a snapshot tidies them as well.
    ASSERT_TRUE(QDir().mkpath(ours));
    ASSERT_TRUE(snapshots::take(app, "delete-year", "x", {"data/2005WZ1.dbf"}, &e));
    EXPECT_FALSE(QFileInfo::exists(ours));
    EXPECT_EQ(snapshots::list(app).size(), 1u);
}

TEST_F(Snapshots, ABrokenOrForgedSnapshotIsNotRestored) {
    lay({"2005WZ1.dbf"});
    QString e;
    const auto id = snapshots::take(app, "delete-year", "x", {"data/2005WZ1.dbf"}, &e);
    ASSERT_TRUE(id);
    const QString dir = snapshots::folder(app) + "/" + *id;
    writeBytes(data("2005WZ1.dbf"), "now");

    // A kept file cut short.
    writeBytes(dir + "/files/data/2005WZ1.dbf", "2005");
    EXPECT_FALSE(snapshots::restore(app, *id, &e));
    EXPECT_EQ(readBytes(data("2005WZ1.dbf")), "now");

    // A manifest that names a file outside the application folder.
    QJsonObject m = QJsonDocument::fromJson(readBytes(dir + "/manifest.json")).object();
    m["absent"] = QJsonArray{"data/../../outside.txt"};
    // With no kept files listed, the damaged copy from the step above cannot be the reason for the
    // refusal. What remains is the absent name, which climbs out of data and then out of the
    // application folder; a restore that followed it would delete outside.txt.
    m["files"] = QJsonArray{};
    writeBytes(dir + "/manifest.json", QJsonDocument(m).toJson());
    writeBytes(tmp.filePath("outside.txt"), "keep");
    EXPECT_FALSE(snapshots::restore(app, *id, &e));
    EXPECT_EQ(readBytes(tmp.filePath("outside.txt")), "keep");
    // An id is also a folder name, so one that is empty, stays in place or leads upward has to be
    // refused.
    for (const char* bad : {"../x", "", "."}) EXPECT_FALSE(snapshots::restore(app, bad, &e)) << bad;
    EXPECT_EQ(snapshots::list(app).size(), 1u); // no restore began, so no snapshot of the present
}

// Posting: two months of slips and an opening balance, posted in order.
class Repost : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        test::writeBalance(app, {2004, 12}, {{.code = "0101001", .closeQty = "10"}}, "2004YE12.DBF");
        for (int m : {1, 2}) slips(m, m * 3);
    }
    void slips(int month, int qty) {
        const QString q = QString::number(qty);
        test::writeSlips(app, {2005, month},
                         {{.slip = "1", .code = "0101001", .team = "1", .dir = "收", .qty = q, .amount = q}});
    }
    bool post(int month) { return period::postMonth(app, {2005, month}, messages); }
};

TEST_F(Repost, PostingAgainUnderALaterMonthKeepsTheMonthsFilesFirst) {
    ASSERT_TRUE(post(1));
    ASSERT_TRUE(post(1)); // again, but nothing later yet
    ASSERT_TRUE(post(2));
    ASSERT_TRUE(post(2)); // the last month again
    // None of the four postings had a later posted month behind it, so nothing needed keeping.
    EXPECT_TRUE(snapshots::list(app).empty());

    const QByteArray balance = readBytes(data("2005ye1.dbf")), detail = readBytes(data("2005MXKU.DBF"));
    // January's slip goes from 3 to 100, so posting it again must give another balance than the
    // one just read.
    slips(1, 100);
    ASSERT_TRUE(post(1));
    auto all = snapshots::list(app);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].action, "repost");
    EXPECT_EQ(all[0].title, "重新登帐2005年1月");
    // The slip file is not among those kept, so after the restore the slips still say 100 while
    // balance and detail are the earlier ones.
    EXPECT_EQ(sorted(all[0].files), sorted({"data/2005MXKU.DBF", "data/2005ye1.dbf"}));
    EXPECT_NE(readBytes(data("2005ye1.dbf")), balance);
    QString e;
    ASSERT_TRUE(snapshots::restore(app, all[0].id, &e)) << e.toStdString();
    EXPECT_EQ(readBytes(data("2005ye1.dbf")), balance);
    EXPECT_EQ(readBytes(data("2005MXKU.DBF")), detail);

    // No snapshot, no posting.
    blockSnapshots();
    messages.entries.clear();
    EXPECT_FALSE(post(1));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("快照保存失败，操作已停止："));
    // The slip of 100 is still in place, so a posting that went on would have changed the balance.
    // Equal bytes show that it stopped before writing.
    EXPECT_EQ(readBytes(data("2005ye1.dbf")), balance);
}

} // namespace
