// SPDX-License-Identifier: GPL-3.0-or-later
// One running copy per application folder: a lock the operating system drops with the
// process, checked with the real program.

#include "fixture.h"
#include "support/locks.h"

#include "platform/os/instancelock.h"
#include "shell/startup.h"
#include "store/commit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tess;

namespace {

TEST(InstanceLock, HeldUntilReleasedAndThenFree) {
    QTemporaryDir tmp;
    os::InstanceLock first, second;
    ASSERT_EQ(first.acquireFor(tmp.path()), os::InstanceLock::Result::Acquired);
    EXPECT_EQ(second.acquireFor(tmp.path()), os::InstanceLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.acquireFor(tmp.path()), os::InstanceLock::Result::Acquired);
}

// The lock is the folder's own: a lock file deleted or replaced under the holder lets nobody in.
TEST(InstanceLock, NoSecondHolderWhateverBecomesOfTheLockFile) {
    QTemporaryDir tmp;
    const QString lockFile = os::InstanceLock::lockFileIn(tmp.path());
    os::InstanceLock first, second;
    ASSERT_EQ(first.acquireFor(tmp.path()), os::InstanceLock::Result::Acquired);
    ASSERT_TRUE(QFile::remove(lockFile));
    EXPECT_EQ(second.acquireFor(tmp.path()), os::InstanceLock::Result::HeldElsewhere);
    QFile fresh(lockFile);
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    fresh.close();
    EXPECT_EQ(second.acquireFor(tmp.path()), os::InstanceLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.acquireFor(tmp.path()), os::InstanceLock::Result::Acquired);
}

// A run turned away knows whether a window holds the folder (no use waiting) or a command.
TEST(InstanceLock, AWindowIsToldApartFromACommandAndNotWaitedFor) {
    QTemporaryDir tmp;
    for (const auto holder : {os::InstanceLock::Holder::Window, os::InstanceLock::Holder::Command}) {
        const bool window = holder == os::InstanceLock::Holder::Window;
        os::InstanceLock first, second;
        ASSERT_EQ(first.acquireFor(tmp.path(), nullptr, holder), os::InstanceLock::Result::Acquired);
        EXPECT_EQ(second.acquireFor(tmp.path()), os::InstanceLock::Result::HeldElsewhere);
        EXPECT_EQ(second.heldByWindow(), window);
        if (window) {
            // Were the window waited for, this would not return for ten minutes.
            EXPECT_EQ(second.acquireWaiting(tmp.path(), 600000, nullptr, os::InstanceLock::Holder::Window),
                      os::InstanceLock::Result::HeldElsewhere);
            EXPECT_TRUE(second.heldByWindow());
        }
    }
    // An older copy of the program that holds only the lock file counts as a window.
    const int fd = ::open(QFile::encodeName(os::InstanceLock::lockFileIn(tmp.path())).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    os::InstanceLock late;
    EXPECT_EQ(late.acquireFor(tmp.path()), os::InstanceLock::Result::HeldElsewhere);
    EXPECT_TRUE(late.heldByWindow());
    ::close(fd);
}

// A link where the lock file or one of the folder's own folders should be, or a folder that
// cannot be locked at all: refused with a message, never worked on unlocked, nothing made at
// the link's target.
TEST(InstanceLock, LinksAndFoldersThatCannotBeLockedAreRefused) {
    const struct {
        const char* what;
        const char* name; // what is planted in the folder
        bool link;
        const char* said;
    } cases[] = {
        {"lock file linked elsewhere", "tessaline.lock", true, "链接"},
        {"snapshots linked elsewhere", "snapshots", true, "链接"},
        {"data linked elsewhere", "data", true, "链接"},
        {"a folder as lock file", "tessaline.lock", false, "不是普通文件"},
        {"a file as snapshots", "snapshots", false, "不是文件夹"},
    };
    for (const auto& c : cases) {
        QTemporaryDir tmp, outside;
        const QString planted = QDir(tmp.path()).filePath(QString::fromLatin1(c.name));
        const QString target = QDir(outside.path()).filePath(QStringLiteral("target"));
        if (c.link) {
            ASSERT_TRUE(QFile::link(target, planted)) << c.what;
        } else if (QByteArray(c.name) == "tessaline.lock") {
            ASSERT_TRUE(QDir().mkdir(planted));
        } else {
            QFile f(planted);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        os::InstanceLock lock;
        QString e;
        EXPECT_EQ(lock.acquireFor(tmp.path(), &e), os::InstanceLock::Result::Failed) << c.what;
        EXPECT_FALSE(lock.held()) << c.what;
        EXPECT_TRUE(e.contains(QString::fromUtf8(c.said)) && e.contains(QString::fromLatin1(c.name)))
            << c.what << ": " << e.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target)) << c.what;
    }
    QTemporaryDir tmp;
    const QString notAFolder = QDir(tmp.path()).filePath(QStringLiteral("file"));
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    os::InstanceLock lock;
    QString e;
    EXPECT_EQ(lock.acquireFor(notAFolder, &e), os::InstanceLock::Result::Failed);
    EXPECT_TRUE(e.startsWith(QStringLiteral("无法锁定应用文件夹"))) << e.toStdString();
}

using tess::test::lockedByAnyone;
using tess::test::waitUntil;

class SecondCopy : public tess::testing::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // An operator exists, so a copy goes straight to its login screen and waits there.
        addOperator(QStringLiteral("王工"), QStringLiteral("pw"), QStringLiteral("A"), {1});
    }
    void TearDown() override {
        for (auto* p : {&first_, &third_})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    }
    void start(QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TESS_BINARY), {QStringLiteral("--app-dir"), dir_.root()});
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    QProcess first_, third_;
};

TEST_F(SecondCopy, IsTurnedAwayWhileOneRunsAndACrashLeavesNoLock) {
    const QString lockFile = os::InstanceLock::lockFileIn(dir_.root());
    start(first_);
    ASSERT_TRUE(waitUntil([&] { return lockedByAnyone(lockFile) || first_.state() == QProcess::NotRunning; }));
    ASSERT_EQ(first_.state(), QProcess::Running) << first_.readAllStandardError().toStdString();

    // Said at once: a window does not let go in the few seconds a command is waited for.
    QProcess second;
    QElapsedTimer t;
    t.start();
    start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_LT(t.elapsed(), os::InstanceLock::kWaitMs);
    EXPECT_EQ(second.exitCode(), 1);
    const QString said = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("系统提示：") + shell::alreadyRunningText())) << said.toStdString();
    EXPECT_EQ(first_.state(), QProcess::Running); // the running copy is not touched

    // A copy that dies without a word frees the folder for the next start.
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(10000));
    EXPECT_FALSE(lockedByAnyone(lockFile));
    start(third_);
    ASSERT_TRUE(waitUntil([&] { return lockedByAnyone(lockFile) || third_.state() == QProcess::NotRunning; }));
    EXPECT_EQ(third_.state(), QProcess::Running) << third_.readAllStandardError().toStdString();
}

// A start while a command works on the folder says so, after the short wait for it.
TEST_F(SecondCopy, AStartWhileACommandWorksSaysSo) {
    os::InstanceLock command;
    ASSERT_EQ(command.acquireFor(dir_.root()), os::InstanceLock::Result::Acquired);
    QProcess gui;
    start(gui);
    ASSERT_TRUE(gui.waitForFinished(30000));
    EXPECT_EQ(gui.exitCode(), 1);
    const QString said = QString::fromUtf8(gui.readAllStandardError());
    EXPECT_TRUE(said.contains(shell::commandWorkingText(dir_.root()))) << said.toStdString();
    EXPECT_FALSE(said.contains(shell::alreadyRunningText())) << said.toStdString();
}

// The GUI tidies the folder it locks before it reads anything: a save cut short is finished
// and the temporary files of killed runs go.
TEST_F(SecondCopy, AStartFinishesAnInterruptedSaveAndRemovesLeftovers) {
    const QString target = QDir(dir_.data()).filePath(QStringLiteral("2005ye3.dbf"));
    const QString staged = QDir(dir_.data()).filePath(QStringLiteral(".2005ye3.dbf.Ab12Cd"));
    const QString leftover = QDir(dir_.root()).filePath(QStringLiteral(".wzku.dbf.tess-Zz99Yy"));
    for (const QString& p : {staged, leftover}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new");
    }
    QFile j(commit::journalPath(dir_));
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    // A journal an earlier program left (sizes only) is still finished when its files are whole.
    j.write("tessaline-commit 1\n3\tdata/.2005ye3.dbf.Ab12Cd\tdata/2005ye3.dbf\n");
    j.close();
    start(first_);
    const QString lockFile = os::InstanceLock::lockFileIn(dir_.root());
    ASSERT_TRUE(waitUntil([&] { return lockedByAnyone(lockFile) || first_.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(leftover); }, 10000));
    EXPECT_FALSE(commit::pending(dir_));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), "new");
}

} // namespace
