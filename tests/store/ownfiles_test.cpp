// SPDX-License-Identifier: GPL-3.0-or-later
// Output paths that are the application folder's own files are refused, however they are spelt.

#include "store/ownfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tess {
namespace {

TEST(OwnFiles, TablesJournalSnapshotsAndWorkLogAreRefusedOtherFilesAllowed) {
    QTemporaryDir tmp;
    const AppDir app(tmp.filePath("app"));
    for (const QString& d : {app.data(), app.excel(), app.root() + "/snapshots/20260101-000000-repost/files/data",
                             app.root() + "/worklog"})
        ASSERT_TRUE(QDir().mkpath(d));
    for (const QString& f : {app.root() + "/zcb.dbf", app.data() + "/kmdmku.dbf", app.data() + "/2025ye3.dbf",
                             app.data() + "/2025mx", app.root() + "/notes.txt"}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(app.data() + "/kmdmku.dbf", tmp.filePath("link.xlsx")));
    ASSERT_TRUE(QFile::link(app.data(), tmp.filePath("datalink")));

    const struct {
        QString path;
        bool refused;
    } cases[] = {
        {app.data() + "/2025ye3.dbf", true},
        {app.data() + "/2025YE3.DBF", true}, // found without regard to case
        {app.data() + "/2026ye1.dbf", true}, // a table not made yet
        {app.data() + "/2025MX", true},      // a file of the data folder without extension
        {app.data() + "/tessaline.journal", true},
        {app.excel() + "/../data/KMDMKU.dbf", true},
        {tmp.filePath("datalink") + "/kmdmku.dbf", true}, // through a link to the folder
        {tmp.filePath("link.xlsx"), true},                // a link to a table
        {app.root() + "/zcb.dbf", true},
        {app.root() + "/ZCB.DBF", true},
        {app.root() + "/tessaline.lock", true},
        {app.root() + "/gdbl.json", true},
        {app.root() + "/snapshots/20260101-000000-repost/files/data/x.xlsx", true},
        {app.root() + "/snapshots/new.png", true},
        {app.root() + "/worklog/wzku-1.log", true},
        {app.excel() + "/kmdmku.dbf", false}, // an export folder may hold any name
        {app.excel() + "/ledger.xlsx", false},
        {app.data() + "/report.xlsx", false}, // a new file that is no table
        {app.root() + "/notes.txt", false},
        {tmp.filePath("elsewhere.xlsx"), false},
        {tmp.filePath("zcb.dbf"), false}, // another folder's
    };
    for (const auto& c : cases) {
        const QString why = ownFileRefusal(app, c.path);
        EXPECT_EQ(!why.isEmpty(), c.refused) << c.path.toStdString() << " " << why.toStdString();
        if (c.refused) {
            EXPECT_TRUE(why.contains(QStringLiteral("不能作为输出文件"))) << why.toStdString();
        }
    }
    // Refused only once the folder is known to be the one in use.
    EXPECT_TRUE(ownFileRefusal(app.data() + "/kmdmku.dbf").isEmpty());
    protectOwnFiles(app);
    EXPECT_FALSE(ownFileRefusal(app.data() + "/kmdmku.dbf").isEmpty());
    EXPECT_TRUE(ownFileRefusal(app.excel() + "/codes.xlsx").isEmpty());
}

} // namespace
} // namespace tess
