// SPDX-License-Identifier: GPL-3.0-or-later
// The folder lock between real runs of the program: users of one office group on a shared
// folder, read-only commands beside a writer, and links planted in the folder.

#include "platform/os/instancelock.h"
#include "store/appdir.h"
#include "store/files.h"
#include "support/locks.h"
#include "support/process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tess;
using test::Outcome;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

using tess::test::lockedByAnyone;
using tess::test::waitUntil;

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        app = AppDir(tmp.filePath(QStringLiteral("app")));
        ASSERT_EQ(run({QStringLiteral("init")}).code, 0);
    }
    Outcome run(const QStringList& args) {
        return test::tessaline(QStringList{QStringLiteral("--app-dir"), app.root()} + args);
    }
    QString data(const QString& name) const { return QDir(app.data()).filePath(name); }
    QTemporaryDir tmp;
    AppDir app;
};

// A read-only command never tidies while another run holds the folder (its staged files are in
// use); when it may, it removes only the exact names our writes make, never a user's hidden
// files of a like shape.
TEST_F(Folder, AReadOnlyCommandTidiesOnlyOurOwnNamesAndOnlyWhenNobodyWorks) {
    const QString staged = data(QStringLiteral(".2005ye3.dbf.tess-Ab12Cd"));
    const QStringList users = {data(QStringLiteral(".kmdmku.dbf.backup")),
                               QDir(app.root()).filePath(QStringLiteral(".zcb.dbf.before")),
                               data(QStringLiteral(".notes.txt.202501"))};
    for (const QString& p : QStringList{staged} + users) writeFile(p, "x");
    {
        os::InstanceLock writer; // a post under way
        ASSERT_EQ(writer.acquireFor(app.root()), os::InstanceLock::Result::Acquired);
        const Outcome o = run({QStringLiteral("snapshots")});
        EXPECT_EQ(o.code, 0) << o.err.toStdString();
        EXPECT_TRUE(QFile::exists(staged)) << "the writer's staged file is left to it";
    }
    const Outcome o = run({QStringLiteral("export-codes"), tmp.filePath(QStringLiteral("codes.xlsx"))});
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    EXPECT_FALSE(QFile::exists(staged)) << "a killed run's file goes once nobody works on the folder";
    for (const QString& p : users) EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
}

// A planted lock file link or snapshots link: the run refuses with a message and writes nothing
// through it; the folder is unchanged.
TEST_F(Folder, LinksPlantedInTheFolderAreRefusedAndNothingIsWrittenThrough) {
    QTemporaryDir outside;
    const QString target = QDir(outside.path()).filePath(QStringLiteral("made-here"));
    writeFile(data(QStringLiteral("2005WZ1.dbf")), "2005WZ1.dbf");
    const QString lockFile = os::InstanceLock::lockFileIn(app.root());
    QFile::remove(lockFile);
    ASSERT_TRUE(QFile::link(target, lockFile));
    Outcome o = run({QStringLiteral("delete-year"), QStringLiteral("2005"), QStringLiteral("--yes")});
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("tessaline.lock 是一个链接"))) << o.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFile::exists(data(QStringLiteral("2005WZ1.dbf"))));
    ASSERT_TRUE(QFile::remove(lockFile));

    const QString snapshots = QDir(app.root()).filePath(QStringLiteral("snapshots"));
    QDir(snapshots).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(target, snapshots));
    o = run({QStringLiteral("delete-year"), QStringLiteral("2005"), QStringLiteral("--yes")});
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("snapshots 是一个链接"))) << o.err.toStdString();
    EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFile::exists(data(QStringLiteral("2005WZ1.dbf"))));
}

// Two users of one office group on a shared folder (group-writable, set-group-id): while one
// user's program window holds the folder, the other user's year deletion is refused and changes
// nothing; once the window is gone it runs. The operator table is shared with the group only.
// Needs root, to run the program as two other users.
TEST(TwoUsers, OneLockForEveryUserOfTheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as two users";
    const QString kGroup = QStringLiteral("41000");
    auto as = [&](const char* uid) {
        return QStringList{QStringLiteral("--reuid=%1").arg(QLatin1String(uid)), QStringLiteral("--regid=") + kGroup,
                           QStringLiteral("--clear-groups"), QStringLiteral("--")};
    };
    QTemporaryDir tmp;
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const AppDir app(tmp.filePath(QStringLiteral("office")));
    ASSERT_TRUE(QDir().mkpath(app.root()));
    const QByteArray root = QFile::encodeName(app.root());
    ASSERT_EQ(::chown(root.constData(), 0, 41000), 0);
    ASSERT_EQ(::chmod(root.constData(), 02770), 0);
    // The office's users work with a umask that lets the group write.
    const mode_t oldMask = ::umask(002);
    auto tessalineAs = [&](const char* uid, const QStringList& args) {
        return test::run(
            QStringLiteral("setpriv"),
            as(uid) + QStringList{QStringLiteral(TESS_BINARY), QStringLiteral("--app-dir"), app.root()} + args);
    };
    const Outcome init = tessalineAs("41001", {QStringLiteral("init")});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    const QString year = QDir(app.data()).filePath(QStringLiteral("2005WZ1.dbf"));
    writeFile(year, "2005WZ1.dbf");
    ASSERT_EQ(::chown(QFile::encodeName(year).constData(), 41001, 41000), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(year).constData(), 0664), 0);
    EXPECT_EQ(modeOf(QDir(app.root()).filePath(QStringLiteral("zcb.dbf"))), 0660u);

    // The first user's program window.
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), tmp.path());
    window.setProcessEnvironment(env);
    window.start(QStringLiteral("setpriv"),
                 as("41001") + QStringList{QStringLiteral(TESS_BINARY), QStringLiteral("--app-dir"), app.root()});
    ASSERT_TRUE(window.waitForStarted(10000));
    const QString lockFile = os::InstanceLock::lockFileIn(app.root());
    ASSERT_TRUE(waitUntil([&] { return lockedByAnyone(lockFile) || window.state() == QProcess::NotRunning; }));
    ASSERT_EQ(window.state(), QProcess::Running) << window.readAllStandardError().toStdString();

    const Outcome refused =
        tessalineAs("41002", {QStringLiteral("delete-year"), QStringLiteral("2005"), QStringLiteral("--yes")});
    EXPECT_EQ(refused.code, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("正被本系统的程序窗口使用"))) << refused.err.toStdString();
    EXPECT_TRUE(QFile::exists(year));

    window.kill();
    window.waitForFinished(10000);
    const Outcome done =
        tessalineAs("41002", {QStringLiteral("delete-year"), QStringLiteral("2005"), QStringLiteral("--yes")});
    ::umask(oldMask);
    EXPECT_EQ(done.code, 0) << done.err.toStdString();
    EXPECT_FALSE(QFile::exists(year));
}

} // namespace

namespace {

// Readers share the folder with each other and never with a writer, and a reader creates no
// lock file in a folder that has none.
TEST(ReaderLock, ReadersShareAndAWriterWaitsForThem) {
    using L = os::InstanceLock;
    QTemporaryDir tmp;
    const QString root = tmp.path();
    L first, second, writer;
    ASSERT_EQ(first.acquireFor(root, nullptr, L::Holder::Reader), L::Result::Acquired);
    EXPECT_FALSE(QFileInfo::exists(L::lockFileIn(root)));
    EXPECT_EQ(second.acquireFor(root, nullptr, L::Holder::Reader), L::Result::Acquired);
    EXPECT_EQ(writer.acquireFor(root), L::Result::HeldElsewhere);
    EXPECT_FALSE(writer.heldByWindow());
    first.release();
    second.release();
    ASSERT_EQ(writer.acquireFor(root), L::Result::Acquired);
    EXPECT_EQ(first.acquireFor(root, nullptr, L::Holder::Reader), L::Result::HeldElsewhere);
}

} // namespace
