// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/instancelock.h"

#include "store/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess::os {

namespace {

constexpr char kLockName[] = "tessaline.lock";
// The folder's own sub-folders: what lies in them is written by every run, so none may lead
// out of the folder.
constexpr const char* kOwnFolders[] = {"data", "snapshots", "worklog", "help"};

QString shown(const QString& root) { return QDir::toNativeSeparators(root); }

// Whether a program window holds the lock file of the folder open as `dirFd` (a window holds it
// exclusively, a command shares it); false when that cannot be told.
bool windowHolds(int dirFd) {
    const int fd = ::openat(dirFd, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool window = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // drops the shared lock taken for the look, if any
    return window;
}

} // namespace

InstanceLock::~InstanceLock() { release(); }

QString InstanceLock::lockFileIn(const QString& appRoot) {
    return QDir(appRoot).filePath(QString::fromLatin1(kLockName));
}

InstanceLock::Result InstanceLock::acquireFor(const QString& appRoot, QString* error, Holder as) {
    // The folder may be replaced (renamed away, another put in its place) between its opening and
    // its locking: then the lock is on a folder nobody else will find; take it again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const Result r = tryOnce(appRoot, error, as);
        if (r != Result::Failed || !replaced_) return r;
    }
    if (error) *error = QStringLiteral("应用文件夹 %1 正被移动或替换，无法锁定").arg(shown(appRoot));
    return Result::Failed;
}

InstanceLock::Result InstanceLock::tryOnce(const QString& appRoot, QString* error, Holder as) {
    release();
    heldByWindow_ = false;
    replaced_ = false;
    const QByteArray root = QFile::encodeName(appRoot);
    auto failed = [&](const QString& why) {
        if (error) *error = QStringLiteral("无法锁定应用文件夹 %1：%2").arg(shown(appRoot), why);
        return Result::Failed;
    };
    // Something that is not what the folder's own file or folder must be.
    auto refused = [&](const char* name, const QString& why) {
        if (error)
            *error = QStringLiteral("应用文件夹 %1 中的 %2 %3").arg(shown(appRoot), QString::fromLatin1(name), why);
        return Result::Failed;
    };
    // Close-on-exec: a program we start (a spreadsheet viewer) must not inherit the lock and keep
    // it after we end.
    const int dfd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return failed(systemErrorText(errno));
    if (::flock(dfd, (as == Holder::Reader ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) heldByWindow_ = windowHolds(dfd);
        ::close(dfd);
        if (err == EWOULDBLOCK) return Result::HeldElsewhere;
        return failed(systemErrorText(err));
    }
    struct stat locked {
    }, atPath{};
    if (::fstat(dfd, &locked) != 0 || ::stat(root.constData(), &atPath) != 0 || locked.st_dev != atPath.st_dev ||
        locked.st_ino != atPath.st_ino) {
        ::close(dfd);
        replaced_ = true; // acquireFor tries again
        return Result::Failed;
    }
    dirFd_ = dfd;

    for (const char* name : kOwnFolders) {
        struct stat st {};
        if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
            release();
            if (S_ISLNK(st.st_mode))
                return refused(name, QStringLiteral("是一个链接，本系统不通过链接读写，请把它换成真正的文件夹"));
            return refused(name, QStringLiteral("不是文件夹"));
        }
    }

    // The lock file: never through a link, readable by every user of the folder, and group-
    // writable like the folder in a shared office folder.
    mode_t mode = 0666 & ~mode_t(processUmask());
    if (locked.st_mode & S_IWGRP) mode |= 0660;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int ffd = as == Holder::Reader ? ::openat(dfd, kLockName, O_RDONLY | flags)
                                   : ::openat(dfd, kLockName, O_RDWR | O_CREAT | flags, mode);
    if (ffd < 0 && as != Holder::Reader && (errno == EACCES || errno == EROFS || errno == EPERM))
        ffd = ::openat(dfd, kLockName, O_RDONLY | flags);
    if (ffd < 0) {
        const int err = errno;
        // A folder nobody may write to (a read-only disk), or one a reader finds without it, has
        // no lock file; its folder lock holds.
        if (err == ENOENT) return Result::Acquired;
        release();
        if (err == EISDIR) return refused(kLockName, QStringLiteral("不是普通文件，不能作为锁文件"));
        if (err == ELOOP) return refused(kLockName, QStringLiteral("是一个链接，不能作为锁文件，请删除它后再试"));
        return failed(
            QStringLiteral("无法打开锁文件 %1：%2").arg(QString::fromLatin1(kLockName), systemErrorText(err)));
    }
    struct stat st {};
    if (::fstat(ffd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(ffd);
        release();
        return refused(kLockName, QStringLiteral("不是普通文件，不能作为锁文件"));
    }
    if (as != Holder::Reader && st.st_uid == ::geteuid() && (st.st_mode & mode) != mode)
        ::fchmod(ffd, (st.st_mode & 07777) | mode);
    fileFd_ = ffd;
    // A run turned away looks at the lock file with a shared lock for a moment (windowHolds):
    // that is let go before a window is taken to hold the file.
    int tries = 0;
    while (::flock(ffd, (as == Holder::Window ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK && as == Holder::Window && ++tries < 20) {
            QThread::msleep(5);
            continue;
        }
        release();
        if (err != EWOULDBLOCK) return failed(systemErrorText(err));
        // Exclusively held without the folder lock: an older copy of the program, a window too.
        heldByWindow_ = true;
        return Result::HeldElsewhere;
    }
    return Result::Acquired;
}

InstanceLock::Result InstanceLock::acquireWaiting(const QString& appRoot, int waitMs, QString* error, Holder as) {
    QElapsedTimer t;
    t.start();
    while (true) {
        const Result r = acquireFor(appRoot, error, as);
        if (r != Result::HeldElsewhere || heldByWindow_ || t.elapsed() >= waitMs) return r;
        QThread::msleep(50);
    }
}

void InstanceLock::release() {
    // Closing drops the locks; the lock file stays for the next run.
    if (fileFd_ >= 0) ::close(fileFd_);
    if (dirFd_ >= 0) ::close(dirFd_);
    fileFd_ = -1;
    dirFd_ = -1;
}

} // namespace tess::os
