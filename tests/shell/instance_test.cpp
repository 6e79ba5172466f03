// SPDX-License-Identifier: GPL-3.0-or-later
// One running copy per application folder: a lock the operating system drops with the
// process, checked with the real program.

#include "fixture.h"

#include "platform/os/instancelock.h"
#include "shell/startup.h"
#include "store/commit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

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

TEST(InstanceLock, AFolderThatCannotHoldTheFileFallsBackToOneSharedPlace) {
    QTemporaryDir tmp;
    // Something that is not a file stands where the lock file would go.
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("tessaline.lock")));
    os::InstanceLock a, b;
    EXPECT_EQ(a.acquireFor(tmp.path()), os::InstanceLock::Result::Acquired);
    EXPECT_EQ(a.path(), os::InstanceLock::runtimeLockFor(tmp.path()));
    EXPECT_EQ(b.acquireFor(tmp.path()), os::InstanceLock::Result::HeldElsewhere);
    EXPECT_NE(os::InstanceLock::runtimeLockFor(tmp.path()), os::InstanceLock::runtimeLockFor(tmp.path() + QStringLiteral("x")));
}

// Whether some process holds an flock on the file, read from /proc/locks without taking
// the lock ourselves (taking it, even briefly, could turn a starting copy away).
bool lockedByAnyone(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino)) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("FLOCK") && line.contains(inode)) return true;
    return false;
}

bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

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

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1);
    const QString said = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("系统提示：") + shell::alreadyRunningText())) << said.toStdString();
    EXPECT_EQ(first_.state(), QProcess::Running);  // the running copy is not touched

    // A copy that dies without a word frees the folder for the next start.
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(10000));
    EXPECT_FALSE(lockedByAnyone(lockFile));
    start(third_);
    ASSERT_TRUE(waitUntil([&] { return lockedByAnyone(lockFile) || third_.state() == QProcess::NotRunning; }));
    EXPECT_EQ(third_.state(), QProcess::Running) << third_.readAllStandardError().toStdString();
}

// The GUI tidies the folder it locks before it reads anything: a save cut short is finished
// and the temporary files of killed runs go.
TEST_F(SecondCopy, AStartFinishesAnInterruptedSaveAndRemovesLeftovers) {
    const QString target = QDir(dir_.data()).filePath(QStringLiteral("2005ye3.dbf"));
    const QString staged = QDir(dir_.data()).filePath(QStringLiteral(".2005ye3.dbf.Ab12Cd"));
    const QString leftover = QDir(dir_.root()).filePath(QStringLiteral(".wzku.dbf.Zz99Yy"));
    for (const QString& p : {staged, leftover}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new");
    }
    QFile j(commit::journalPath(dir_));
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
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
